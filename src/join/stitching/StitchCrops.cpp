#include "join/stitching/StitchCrops.h"

#include <cstdint>

namespace jx {

namespace {

std::int32_t LinesOf(const PlannedRect& size, bool vertical) {
  return vertical ? size.height : size.width;
}

// A stitched pair's lines within both pictures: header, overlap and footer all inside.
bool Fits(const StitchPair& pair, std::int32_t first, std::int32_t second) {
  if (pair.header < 0 || pair.footer < 0 || pair.overlap < 1) return false;
  const std::int64_t fixed = static_cast<std::int64_t>(pair.header) + pair.footer;
  return fixed + pair.overlap <= first && fixed + pair.overlap <= second;
}

}  // namespace

std::vector<PlannedRect> StitchCrops(const std::vector<PlannedRect>& sizes,
                                     std::vector<StitchPair>& pairs, bool vertical) {
  const std::size_t n = sizes.size();
  std::vector<std::int32_t> begin(n, 0);
  std::vector<std::int32_t> end(n, 0);
  for (std::size_t i = 0; i < n; ++i) end[i] = LinesOf(sizes[i], vertical);
  for (std::size_t i = 0; i + 1 < n && i < pairs.size(); ++i) {
    StitchPair& pair = pairs[i];
    if (!pair.Stitched()) continue;
    if (!Fits(pair, end[i], LinesOf(sizes[i + 1], vertical))) {
      pair.outcome = StitchOutcome::kNoOverlap;
      continue;
    }
    // The first of the pair must keep a line after its own start; the second starts where the
    // first's scrolled lines end.
    const std::int32_t firstEnd = LinesOf(sizes[i], vertical) - pair.footer;
    if (firstEnd <= begin[i]) {
      pair.outcome = StitchOutcome::kNothingScrolled;
      continue;
    }
    end[i] = firstEnd;
    begin[i + 1] = pair.header + pair.overlap;
  }
  std::vector<PlannedRect> crops(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PlannedRect& size = sizes[i];
    crops[i] = vertical ? PlannedRect{0, begin[i], size.width, end[i] - begin[i]}
                        : PlannedRect{begin[i], 0, end[i] - begin[i], size.height};
  }
  return crops;
}

}  // namespace jx
