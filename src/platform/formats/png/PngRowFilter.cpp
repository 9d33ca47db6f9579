#include "platform/formats/png/PngRowFilter.h"

#include <algorithm>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Bytes [begin, end) of the row through one filter, a loop of its own per filter so that each
// runs as vector code. The bytes of the first pixel have no left neighbour.
void WriteRange(Filter filter, const std::uint8_t* row, const std::uint8_t* previous,
                std::size_t begin, std::size_t end, std::size_t bpp, std::uint8_t* out) {
  const std::size_t edge = std::clamp(bpp, begin, end);
  switch (filter) {
    case kNone:
      std::copy(row + begin, row + end, out + begin);
      return;
    case kSub:
      std::copy(row + begin, row + edge, out + begin);
      for (std::size_t j = edge; j < end; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - row[j - bpp]);
      }
      return;
    case kUp:
      for (std::size_t j = begin; j < end; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - previous[j]);
      }
      return;
    case kAverage:
      for (std::size_t j = begin; j < edge; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - previous[j] / 2);
      }
      for (std::size_t j = edge; j < end; ++j) {
        out[j] = static_cast<std::uint8_t>(row[j] - (unsigned(row[j - bpp]) + previous[j]) / 2);
      }
      return;
    case kPaeth:
      for (std::size_t j = begin; j < edge; ++j) {
        out[j] = Residue(row[j], 0, previous[j], 0).v[kPaeth];
      }
      for (std::size_t j = edge; j < end; ++j) {
        out[j] = Residue(row[j], row[j - bpp], previous[j], previous[j - bpp]).v[kPaeth];
      }
      return;
  }
}

// Adds the five filters' magnitudes over bytes [begin, end) of the row to `sums`.
void SumRange(const std::uint8_t* row, const std::uint8_t* previous, std::size_t begin,
              std::size_t end, std::size_t bpp, std::uint64_t* sums) {
  std::size_t i = begin;
  for (; i < std::min(bpp, end); ++i) {  // the first pixel: no left neighbour
    const Residues r = Residue(row[i], 0, previous[i], 0);
    for (int f = 0; f < kFilters; ++f) sums[f] += Magnitude(r.v[f]);
  }
  // Fixed-length chunks with a sum per lane, so that the compiler turns them into vector code.
  constexpr std::size_t kChunk = 16;
  std::uint32_t lanes[kFilters][kChunk] = {};
  std::size_t chunks = 0;
  for (; i + kChunk <= end; i += kChunk) {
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
  for (; i < end; ++i) {
    const Residues r = Residue(row[i], row[i - bpp], previous[i], previous[i - bpp]);
    for (int f = 0; f < kFilters; ++f) sums[f] += Magnitude(r.v[f]);
  }
}

// The smallest sum wins; ties go to the earlier filter, as in libpng.
int Best(const std::uint64_t* sums) {
  int best = kNone;
  for (int f = kSub; f < kFilters; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  return best;
}

#if defined(__x86_64__)
// 32 positions at a time, the same arithmetic as Residue: the filtered bytes are the same.
#define JX_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Neighbours {
  __m256i x, a, b, c;  // the bytes, those one pixel left, above, and above and left
};

JX_AVX2 __m256i At(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

JX_AVX2 Neighbours Load(const std::uint8_t* row, const std::uint8_t* previous, std::size_t j,
                        std::size_t bpp) {
  return {At(row + j), At(row + j - bpp), At(previous + j), At(previous + j - bpp)};
}

// Paeth's choice among a, b and c widened to words: a when it is nearest to a + b - c, else b
// when b is no farther than c, else c, as in Residue.
JX_AVX2 __m256i PaethWords(__m256i a, __m256i b, __m256i c) {
  const __m256i bc = _mm256_sub_epi16(b, c), ac = _mm256_sub_epi16(a, c);
  const __m256i pa = _mm256_abs_epi16(bc), pb = _mm256_abs_epi16(ac);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
  const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i bOrC = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
  return _mm256_blendv_epi8(a, bOrC, notA);
}

template <int F>
JX_AVX2 __m256i ResidueOf(const Neighbours& n) {
  if constexpr (F == kNone) return n.x;
  if constexpr (F == kSub) return _mm256_sub_epi8(n.x, n.a);
  if constexpr (F == kUp) return _mm256_sub_epi8(n.x, n.b);
  if constexpr (F == kAverage) {
    // The rounded-up average less the half it rounded by.
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(n.a, n.b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(n.x, _mm256_sub_epi8(_mm256_avg_epu8(n.a, n.b), odd));
  }
  if constexpr (F == kPaeth) {
    const __m256i zero = _mm256_setzero_si256();
    // The unpacking and the packing both work within 128-bit lanes, so the order comes back.
    const __m256i low = PaethWords(_mm256_unpacklo_epi8(n.a, zero), _mm256_unpacklo_epi8(n.b, zero),
                                   _mm256_unpacklo_epi8(n.c, zero));
    const __m256i high =
        PaethWords(_mm256_unpackhi_epi8(n.a, zero), _mm256_unpackhi_epi8(n.b, zero),
                   _mm256_unpackhi_epi8(n.c, zero));
    return _mm256_sub_epi8(n.x, _mm256_packus_epi16(low, high));
  }
}

// Each byte read as signed, by magnitude, summed in four 64-bit lanes.
JX_AVX2 __m256i MagnitudeSums(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_sad_epu8(_mm256_min_epu8(v, _mm256_sub_epi8(zero, v)), zero);
}

// Adds the five sums over whole groups of 32 bytes from `begin` (at least bpp); returns where
// they end.
__attribute__((target("avx2"))) std::size_t SumAvx2(const std::uint8_t* row,
                                                    const std::uint8_t* previous, std::size_t begin,
                                                    std::size_t end, std::size_t bpp,
                                                    std::uint64_t* sums) {
  __m256i none = _mm256_setzero_si256(), sub = none, up = none, average = none, paeth = none;
  std::size_t j = begin;
  for (; j + 32 <= end; j += 32) {
    const Neighbours n = Load(row, previous, j, bpp);
    none = _mm256_add_epi64(none, MagnitudeSums(ResidueOf<kNone>(n)));
    sub = _mm256_add_epi64(sub, MagnitudeSums(ResidueOf<kSub>(n)));
    up = _mm256_add_epi64(up, MagnitudeSums(ResidueOf<kUp>(n)));
    average = _mm256_add_epi64(average, MagnitudeSums(ResidueOf<kAverage>(n)));
    paeth = _mm256_add_epi64(paeth, MagnitudeSums(ResidueOf<kPaeth>(n)));
  }
  const __m256i all[kFilters] = {none, sub, up, average, paeth};
  for (int f = 0; f < kFilters; ++f) {
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), all[f]);
    sums[f] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  return j;
}

template <int F>
JX_AVX2 std::size_t WriteGroups(const std::uint8_t* row, const std::uint8_t* previous,
                                std::size_t begin, std::size_t end, std::size_t bpp,
                                std::uint8_t* out) {
  std::size_t j = begin;
  for (; j + 32 <= end; j += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                        ResidueOf<F>(Load(row, previous, j, bpp)));
  }
  return j;
}

// Writes whole groups of 32 bytes through `filter` from `begin` (at least bpp); returns where
// they end.
__attribute__((target("avx2"))) std::size_t WriteAvx2(int filter, const std::uint8_t* row,
                                                      const std::uint8_t* previous,
                                                      std::size_t begin, std::size_t end,
                                                      std::size_t bpp, std::uint8_t* out) {
  switch (filter) {
    case kNone:
      return WriteGroups<kNone>(row, previous, begin, end, bpp, out);
    case kSub:
      return WriteGroups<kSub>(row, previous, begin, end, bpp, out);
    case kUp:
      return WriteGroups<kUp>(row, previous, begin, end, bpp, out);
    case kAverage:
      return WriteGroups<kAverage>(row, previous, begin, end, bpp, out);
    default:
      return WriteGroups<kPaeth>(row, previous, begin, end, bpp, out);
  }
}
#undef JX_AVX2
#endif

}  // namespace

bool FilterPathUsable(FilterPath path) {
  switch (path) {
    case FilterPath::kPortable:
      return true;
    case FilterPath::kAvx2:
#if defined(__x86_64__)
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
  }
  return false;
}

void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                       std::size_t bpp, std::uint8_t* out) {
  static const FilterPath fastest =
      FilterPathUsable(FilterPath::kAvx2) ? FilterPath::kAvx2 : FilterPath::kPortable;
  FilterRowAdaptive(row, previous, length, bpp, out, fastest);
}

void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                       std::size_t bpp, std::uint8_t* out, FilterPath path) {
  std::uint64_t sums[kFilters] = {0, 0, 0, 0, 0};
#if defined(__x86_64__)
  if (path == FilterPath::kAvx2) {
    // The first pixel has no left neighbour; the vector code starts after it.
    const std::size_t first = std::min(bpp, length);
    SumRange(row, previous, 0, first, bpp, sums);
    const std::size_t done = SumAvx2(row, previous, first, length, bpp, sums);
    SumRange(row, previous, done, length, bpp, sums);
    const int best = Best(sums);
    out[0] = static_cast<std::uint8_t>(best);
    const std::size_t written = WriteAvx2(best, row, previous, first, length, bpp, out + 1);
    WriteRange(static_cast<Filter>(best), row, previous, 0, first, bpp, out + 1);
    WriteRange(static_cast<Filter>(best), row, previous, written, length, bpp, out + 1);
    return;
  }
#endif
  SumRange(row, previous, 0, length, bpp, sums);
  const int best = Best(sums);
  out[0] = static_cast<std::uint8_t>(best);
  WriteRange(static_cast<Filter>(best), row, previous, 0, length, bpp, out + 1);
}

}  // namespace jx::platform
