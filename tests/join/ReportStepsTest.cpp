// The long-standing report of each stage of a run: the same line numbers users know.
#include <gtest/gtest.h>

#include "join/host/ReportSteps.h"

namespace jx {
namespace {

// The number depends on more than the stage. Direction picks 228 or 274 for kPlaceSum, and a split
// run has its own numbers: kSave gives 294 for a single part, but 248 for part 0 of 3 and 320 for
// part 2.
TEST(ReportSteps, EachStageReportsAtItsLine) {
  struct Case {
    Stage stage;
    bool vertical;
    std::size_t part, parts;
    int line;
  } cases[] = {
      {Stage::kProbe, false, 0, 0, 138},
      {Stage::kPlaceSum, true, 0, 1, 228},
      {Stage::kPlaceSum, false, 0, 1, 274},
      {Stage::kPlaceResize, true, 0, 1, 232},
      {Stage::kPlaceResize, false, 0, 1, 278},
      {Stage::kScaleWidth, false, 0, 1, 206},
      {Stage::kScaleHeight, true, 0, 1, 208},
      {Stage::kLoad, false, 0, 1, 220},
      {Stage::kLoadScaled, false, 0, 1, 204},
      {Stage::kResample, true, 0, 1, 214},
      {Stage::kSave, false, 0, 1, 294},
      {Stage::kEncode, false, 0, 1, 308},
      {Stage::kSave, false, 0, 3, 248},
      {Stage::kEncode, true, 1, 3, 262},
      {Stage::kSave, false, 2, 3, 320},
      {Stage::kEncode, false, 2, 3, 334},
      {Stage::kRemoveOldOutput, false, 0, 2, 102},
  };
  for (const Case& c : cases) {
    // A fresh Diagnostic for each case, so nothing carries over from the one before; direction is
    // not set on it but passed separately.
    Diagnostic d;
    d.stage = c.stage;
    d.part = c.part;
    d.parts = c.parts;
    EXPECT_EQ(JoinStepOf(d, c.vertical), c.line)
        << static_cast<int>(c.stage) << (c.vertical ? " vertical" : "") << " part " << c.part;
  }
}

}  // namespace
}  // namespace jx
