// Where the preview's labels and its window go.
#include <gtest/gtest.h>

#include "preview/PreviewLayout.h"

namespace {

using jx::preview::Box;
using jx::preview::LabelWish;

// Takes each pair of labels once, as k stays below i, then each label against each picture.
void ExpectApart(const std::vector<Box>& labels, const std::vector<Box>& pictures) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) EXPECT_FALSE(labels[i].Overlaps(labels[k])) << i << k;
    for (const Box& picture : pictures) EXPECT_FALSE(labels[i].Overlaps(picture)) << i;
  }
}

TEST(PreviewLayout, LabelsNeverOverlapEachOtherOrThePictures) {
  struct Case {
    const char* what;
    std::vector<Box> pictures;
    std::vector<LabelWish> wishes;
  };
  const Box bounds{0, 0, 600, 400};
  // The two pictures meet at x 210 and end at x 410, so there is no free column between them.
  const std::vector<Box> strip = {{10, 10, 200, 100}, {210, 10, 200, 100}};
  const Case cases[] = {
      {"forty at one point inside a picture", strip,
       std::vector<LabelWish>(40, LabelWish{210, 50, 150, 14})},
      {"between two pictures with no gap", strip, {{210, 10, 90, 14}, {410, 10, 90, 14}}},
      {"room below the strip", {{10, 10, 400, 50}}, {{100, 60, 120, 14}, {100, 60, 120, 14}}},
      {"wider than the canvas", strip, {{410, 10, 900, 14}}},
  };
  for (const Case& c : cases) {
    const auto labels = jx::preview::PlaceLabels(c.wishes, c.pictures, bounds, 420);
    ASSERT_EQ(labels.size(), c.wishes.size()) << c.what;
    SCOPED_TRACE(c.what);
    ExpectApart(labels, c.pictures);
  }
}

TEST(PreviewLayout, ALabelStaysAtItsMarkWhenThereIsRoom) {
  const auto labels =
      jx::preview::PlaceLabels({{100, 60, 120, 14}}, {{10, 10, 400, 50}}, Box{0, 0, 600, 400}, 420);
  // The label sits 3 right of and 3 below its mark, so at y 63 it clears the picture, which ends
  // at 60.
  EXPECT_EQ(labels.front(), (Box{103, 63, 120, 14}));
  // Covering a picture it would not: then it goes beside the drawing.
  const auto aside =
      jx::preview::PlaceLabels({{100, 20, 120, 14}}, {{10, 10, 400, 50}}, Box{0, 0, 600, 400}, 420);
  EXPECT_EQ(aside.front().x, 420);
}

TEST(PreviewLayout, TheWindowGoesBesideTheMainWindowAndStaysOnTheScreen) {
  struct Case {
    // The name also decides a check: cases that begin with "over it" are excused from the overlap
    // test below.
    const char* what;
    Box screen, main;
    Box expected;
  };
  jx::preview::PreviewPlace place;
  place.wanted = {0, 0, 720, 480};
  place.least = {0, 0, 320, 240};
  // The gap to the main window is 8: on the right 100 + 540 + 8 = 648, on the left 1300 - 8 - 720
  // = 572. With the main window at 300 on a 1280 screen, the left leaves 292, under the least 320,
  // and the right 1280 - 848 = 432, so the width shrinks to 432. Where both sides fall under 320
  // it goes below, at 500 + 8 = 508, with x pulled from 200 to 80 so that 80 + 720 ends at 800.
  const Case cases[] = {
      {"room on the right", {0, 0, 1920, 1080}, {100, 100, 540, 640}, {648, 100, 720, 480}},
      {"room on the left only", {0, 0, 1920, 1080}, {1300, 100, 540, 640}, {572, 100, 720, 480}},
      // 1280 × 1024, the main window at the left: 692 pixels free on its right.
      {"shrunk to the free side", {0, 0, 1280, 1024}, {40, 40, 540, 640}, {588, 40, 692, 480}},
      {"shrunk to the wider side", {0, 0, 1280, 1024}, {300, 40, 540, 640}, {848, 40, 432, 480}},
      {"below when no side has room", {0, 0, 800, 1000}, {200, 0, 540, 500}, {80, 508, 720, 480}},
      {"over it when nothing has room", {0, 0, 640, 480}, {0, 0, 600, 480}, {320, 0, 320, 480}},
      {"over it, on its wider side", {0, 0, 640, 512}, {60, 0, 560, 512}, {0, 0, 320, 480}},
      {"high up, kept on the screen",
       {0, 0, 1920, 1080},
       {100, 900, 540, 640},
       {648, 600, 720, 480}},
  };
  for (const Case& c : cases) {
    const Box placed = jx::preview::PlacePreviewWindow(c.screen, c.main, place);
    EXPECT_EQ(placed, c.expected) << c.what << ": " << placed.x << "," << placed.y << " "
                                  << placed.width << "x" << placed.height;
    // Holds even where the main window runs off the screen, as at 900 + 640 on 1080 rows: y is
    // pulled up to 1080 - 480 = 600.
    EXPECT_TRUE(c.screen.Contains(placed)) << c.what;
    // Over the main window only when no side has room.
    if (std::string(c.what).rfind("over it", 0) != 0) {
      EXPECT_FALSE(placed.Overlaps(c.main)) << c.what;
    }
  }
}

}  // namespace
