#include "platform/surface/NearestColour.h"

#include <cstdlib>
#include <new>

namespace jx::platform {

namespace {

constexpr int kCubeLevels[5] = {0, 64, 128, 192, 255};

bool IsBlackWhite(std::span<const RgbQuad> table) {
  return table.size() == 2 && table[0] == RgbQuad{0, 0, 0, table[0].reserved} &&
         table[1].red == 255 && table[1].green == 255 && table[1].blue == 255;
}

bool SameColour(const RgbQuad& a, const RgbQuad& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The 5-level cube in its usual order (red fastest, then green, then blue), followed only by
// repeats of earlier entries, which can never win: an earlier entry of the same colour is as
// near and has the lower index.
bool IsCube(std::span<const RgbQuad> table) {
  if (table.size() < 125) return false;
  for (int i = 0; i < 125; ++i) {
    const RgbQuad& e = table[static_cast<std::size_t>(i)];
    if (e.red != kCubeLevels[i % 5] || e.green != kCubeLevels[(i / 5) % 5] ||
        e.blue != kCubeLevels[i / 25]) {
      return false;
    }
  }
  for (std::size_t i = 125; i < table.size(); ++i) {
    bool repeat = false;
    for (std::size_t j = 0; j < 125 && !repeat; ++j) repeat = SameColour(table[i], table[j]);
    if (!repeat) return false;
  }
  return true;
}

}  // namespace

int NearestEntry(std::span<const RgbQuad> table, int red, int green, int blue) {
  int best = 765;
  int result = -1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const RgbQuad& e = table[i];
    if (e.red == red && e.green == green && e.blue == blue) return static_cast<int>(i);
    const int d = std::abs(e.red - red) + std::abs(e.green - green) + std::abs(e.blue - blue);
    if (d < best) {
      best = d;
      result = static_cast<int>(i);
    }
  }
  return result;
}

void NearestColourMatcher::FreeDeleter::operator()(std::uint16_t* p) const {
  std::free(p);
}

NearestColourMatcher::NearestColourMatcher(std::span<const RgbQuad> table)
    : table_(table.begin(), table.end()) {
  if (IsBlackWhite(table)) {
    kind_ = Kind::kBlackWhite;
  } else if (IsCube(table)) {
    // The distance is a sum over the channels, so the nearest cube entry takes the nearest
    // level in each channel; of two equally near levels the lower one gives the lower index.
    kind_ = Kind::kCube;
    for (int v = 0; v < 256; ++v) {
      int best = 0;
      for (int l = 1; l < 5; ++l) {
        if (std::abs(kCubeLevels[l] - v) < std::abs(kCubeLevels[best] - v)) best = l;
      }
      cubeLevel_[v] = static_cast<std::uint8_t>(best);
    }
  } else {
    kind_ = Kind::kCached;
    // calloc maps zero pages lazily: only the colours a picture uses cost memory.
    cache_.reset(
        static_cast<std::uint16_t*>(std::calloc(std::size_t{1} << 24, sizeof(std::uint16_t))));
    if (!cache_) throw std::bad_alloc();
  }
}

NearestColourMatcher::~NearestColourMatcher() = default;

std::uint8_t NearestColourMatcher::Scan(int red, int green, int blue) const {
  const int i = NearestEntry(table_, red, green, blue);
  return static_cast<std::uint8_t>(i < 0 ? 0 : i);
}

std::uint8_t NearestColourMatcher::Match(int red, int green, int blue) {
  switch (kind_) {
    case Kind::kBlackWhite:
      // Black is at distance r+g+b, white at 765-(r+g+b); black keeps ties.
      return (red + green + blue) >= 383 ? 1 : 0;
    case Kind::kCube:
      return static_cast<std::uint8_t>(cubeLevel_[red] + 5 * cubeLevel_[green] +
                                       25 * cubeLevel_[blue]);
    case Kind::kCached: {
      std::uint16_t& slot = cache_.get()[(red << 16) | (green << 8) | blue];
      if (slot == 0) slot = static_cast<std::uint16_t>(Scan(red, green, blue) + 1);
      return static_cast<std::uint8_t>(slot - 1);
    }
  }
  return 0;
}

void NearestColourMatcher::MatchRow(const std::uint8_t* bgr, std::int32_t count,
                                    std::uint8_t* indices) {
  // The kind is tested once per row, not per pixel.
  switch (kind_) {
    case Kind::kBlackWhite:
      for (std::int32_t x = 0; x < count; ++x, bgr += 3) {
        indices[x] = (bgr[0] + bgr[1] + bgr[2]) >= 383 ? 1 : 0;
      }
      return;
    case Kind::kCube:
      for (std::int32_t x = 0; x < count; ++x, bgr += 3) {
        indices[x] = static_cast<std::uint8_t>(cubeLevel_[bgr[2]] + 5 * cubeLevel_[bgr[1]] +
                                               25 * cubeLevel_[bgr[0]]);
      }
      return;
    case Kind::kCached:
      for (std::int32_t x = 0; x < count; ++x, bgr += 3) indices[x] = Match(bgr[2], bgr[1], bgr[0]);
      return;
  }
}

}  // namespace jx::platform
