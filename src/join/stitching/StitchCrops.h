#pragma once
#include <vector>

#include "join/plan/JoinPlan.h"
#include "join/stitching/StitchAnalysis.h"

namespace jx {

// The part of each picture that a stitched join keeps, from the pictures' whole rectangles
// (sizes[i], at 0, 0) and the analysis of each neighbouring pair (pairs[i] between pictures i
// and i + 1): the first picture keeps its header, every later one starts below its header and
// the overlap; every picture but the last loses its footer, the last keeps it. Crops run along
// rows (vertical) or columns. A pair whose numbers do not fit the sizes, or whose second
// picture would keep nothing, is marked not stitched (kNoOverlap, kNothingScrolled) so that
// no picture is cut twice over; such a pair is joined as it is.
std::vector<PlannedRect> StitchCrops(const std::vector<PlannedRect>& sizes,
                                     std::vector<StitchPair>& pairs, bool vertical);

}  // namespace jx
