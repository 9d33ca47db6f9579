#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// The nearest table entry to a colour: the sum of the absolute differences of red, green and
// blue; an exact match wins at once; the lowest index wins ties; an entry at distance 765 is
// never chosen. Returns the 0-based index, or -1 when no entry qualifies.
int NearestEntry(std::span<const RgbQuad> table, int red, int green, int blue);

// Matches many colours against one table, always with the result of NearestEntry (index 0
// where NearestEntry finds none), without scanning the table for every pixel: a per-channel
// lookup for the 5-level colour cube, a threshold for black and white, and a cache for any
// other table.
class NearestColourMatcher {
 public:
  explicit NearestColourMatcher(std::span<const RgbQuad> table);
  ~NearestColourMatcher();
  NearestColourMatcher(const NearestColourMatcher&) = delete;
  NearestColourMatcher& operator=(const NearestColourMatcher&) = delete;

  std::uint8_t Match(int red, int green, int blue);
  // Matches `count` blue-green-red pixels into one index each.
  void MatchRow(const std::uint8_t* bgr, std::int32_t count, std::uint8_t* indices);

 private:
  enum class Kind { kCube, kBlackWhite, kCached };
  std::uint8_t Scan(int red, int green, int blue) const;

  std::vector<RgbQuad> table_;  // a copy: callers may pass a temporary
  Kind kind_;
  std::uint8_t cubeLevel_[256] = {};  // channel value -> level 0..4 (the cube)
  struct FreeDeleter {
    void operator()(std::uint16_t* p) const;
  };
  std::unique_ptr<std::uint16_t, FreeDeleter> cache_;  // 2^24 entries: 0 = unknown, else index + 1
};

}  // namespace jx::platform
