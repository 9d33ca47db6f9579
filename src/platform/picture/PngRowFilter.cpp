#include "platform/picture/PngRowFilter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace jx::platform {

namespace {

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilters = 5;

// The five filtered bytes of one position; a and c are the bytes one pixel to the left.
struct Residues {
  std::uint8_t v[kFilters];
};

inline Residues Residue(unsigned x, unsigned a, unsigned b, unsigned c) {
  const int p = int(a + b) - int(c);
  const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
  const unsigned paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  return {{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x - a),
           static_cast<std::uint8_t>(x - b), static_cast<std::uint8_t>(x - (a + b) / 2),
           static_cast<std::uint8_t>(x - paeth)}};
}

// A filtered byte read as signed, by magnitude.
inline unsigned Magnitude(std::uint8_t v) {
  return std::min<unsigned>(v, static_cast<std::uint8_t>(-v));
}

// The row through one filter, a loop of its own per filter so that each runs as vector code.
void WriteFiltered(Filter filter, const std::uint8_t* row, const std::uint8_t* previous,
                   std::size_t length, std::size_t bpp, std::uint8_t* out) {
  const std::size_t first = std::min(bpp, length);
  switch (filter) {
    case kNone:
      std::memcpy(out, row, length);
      return;
    case kSub:
      std::memcpy(out, row, first);
      for (std::size_t j = first; j < length; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - row[j - bpp]);
      }
      return;
    case kUp:
      for (std::size_t j = 0; j < length; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - previous[j]);
      }
      return;
    case kAverage:
      for (std::size_t j = 0; j < first; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - previous[j] / 2);
      }
      for (std::size_t j = first; j < length; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - (unsigned(row[j - bpp]) + previous[j]) / 2);
      }
      return;
    case kPaeth:
      for (std::size_t j = 0; j < first; ++j) {
        out[j] = Residue(row[j], 0, previous[j], 0).v[kPaeth];
      }
      for (std::size_t j = first; j < length; ++j) {
        out[j] = Residue(row[j], row[j - bpp], previous[j], previous[j - bpp]).v[kPaeth];
      }
      return;
  }
}

}  // namespace

void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                       std::size_t bpp, std::uint8_t* out) {
  std::uint64_t sums[kFilters] = {0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (; i < std::min(bpp, length); ++i) {
    const Residues r = Residue(row[i], 0, previous[i], 0);
    for (int f = 0; f < kFilters; ++f) sums[f] += Magnitude(r.v[f]);
  }
  // Fixed-length chunks with a sum per lane, so that the compiler turns them into vector code.
  constexpr std::size_t kChunk = 16;
  std::uint32_t lanes[kFilters][kChunk] = {};
  std::size_t chunks = 0;
  for (; i + kChunk <= length; i += kChunk) {
    for (std::size_t k = 0; k < kChunk; ++k) {
      const std::size_t j = i + k;
      const Residues r = Residue(row[j], row[j - bpp], previous[j], previous[j - bpp]);
      for (int f = 0; f < kFilters; ++f) lanes[f][k] += Magnitude(r.v[f]);
    }
    // A lane gains at most 128 a chunk: fold before 32 bits could overflow.
    if (++chunks == (1u << 24)) {
      for (int f = 0; f < kFilters; ++f) {
        for (std::uint32_t& lane : lanes[f]) sums[f] += std::exchange(lane, 0u);
      }
      chunks = 0;
    }
  }
  for (int f = 0; f < kFilters; ++f) {
    for (std::uint32_t lane : lanes[f]) sums[f] += lane;
  }
  for (; i < length; ++i) {
    const Residues r = Residue(row[i], row[i - bpp], previous[i], previous[i - bpp]);
    for (int f = 0; f < kFilters; ++f) sums[f] += Magnitude(r.v[f]);
  }
  // The smallest sum wins; ties go to the earlier filter, as in libpng.
  int best = kNone;
  for (int f = kSub; f < kFilters; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  out[0] = static_cast<std::uint8_t>(best);
  WriteFiltered(static_cast<Filter>(best), row, previous, length, bpp, out + 1);
}

}  // namespace jx::platform
