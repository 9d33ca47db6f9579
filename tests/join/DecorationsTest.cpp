// Borders, rounded corners and shadows: their room in the layout, their masks against the
// analytic circle, and the values the options take.
#include "join/plan/Decorations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "join/drawing/FramePainter.h"
#include "join/plan/JoinPlan.h"

namespace jx {
namespace {

// How much of the pixel square [x, x+1] x [y, y+1] lies inside the circle of `r` about (cx, cy),
// by many thin columns each cut exactly.
double CircleInPixel(double r, double cx, double cy, int x, int y) {
  constexpr int kSteps = 4000;
  double area = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double px = x + (i + 0.5) / kSteps - cx;
    if (std::abs(px) >= r) continue;
    const double h = std::sqrt(r * r - px * px);
    const double low = std::max<double>(y, cy - h), high = std::min<double>(y + 1, cy + h);
    area += std::max(0.0, high - low) / kSteps;
  }
  return area;
}

TEST(DecorationsTest, CornersCoverWhatTheCircleCoversWithinALevel) {
  for (const int radius : {1, 2, 5, 12, 31}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    const int w = 3 * radius + 7, h = 2 * radius + 5;
    double missing = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double cover = RoundedCover(w, h, radius, x, y);
        missing += 1 - cover;
        // Each corner's circle is centred `radius` in from both of its edges.
        const double cx = x < w / 2 ? radius : w - radius;
        const double cy = y < h / 2 ? radius : h - radius;
        const bool inCorner = (x < radius || x >= w - radius) && (y < radius || y >= h - radius);
        const double expected = inCorner ? CircleInPixel(radius, cx, cy, x, y) : 1.0;
        ASSERT_NEAR(cover, expected, 0.5 / 255) << "at " << x << "," << y;
      }
    }
    // Four corners each lose a square less a quarter circle.
    EXPECT_NEAR(missing, 4 * radius * radius * (1 - M_PI / 4), 0.01 * radius + 0.01);
  }
  EXPECT_EQ(RoundedCover(10, 10, 0, 0, 0), 1.0);
  EXPECT_EQ(RoundedCover(10, 10, 3, 10, 0), 0.0);
}

TEST(DecorationsTest, TheLayoutKeepsRoomForTheFrame) {
  std::vector<ProbedItem> probes(2);
  for (auto& p : probes) {
    p.path = "x.png";
    p.info = platform::PictureInfo{};
    p.info->width = 10, p.info->height = 8;
  }
  LayoutChoices choices;
  choices.gap = 2;
  choices.decorations.border = 3;
  const JoinPlan plan = PlanJoin(probes, {}, choices);
  ASSERT_EQ(plan.canvases.size(), 1u);
  EXPECT_EQ(plan.canvases[0].width, 2 * 16 + 2);
  EXPECT_EQ(plan.canvases[0].height, 14);
  EXPECT_EQ(plan.items[0].x, 3);
  EXPECT_EQ(plan.items[1].x, 16 + 2 + 3);
  EXPECT_EQ(plan.items[1].y, 3);
  EXPECT_EQ(plan.items[1].width, 10);
  // Every pixel is a picture's or the background's once.
  long area = 2 * 10 * 8;
  for (const PlannedRect& r : plan.canvases[0].background) area += long{r.width} * r.height;
  EXPECT_EQ(area, 34 * 14);

  // A border is exactly its width, in its colour, and leaves the picture alone.
  Decorations d;
  d.border = 3;
  d.borderColour = {10, 20, 30, 255};
  EXPECT_EQ(plan.decorations, choices.decorations);
  const PlannedItem& item = plan.items[0];
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 16; ++x) {
      std::uint8_t pixel[3] = {1, 2, 3};
      const bool inPicture = x >= 3 && x < 13 && y >= 3 && y < 11;
      const bool drawn = FramePixel(d, item, x, y, {240, 240, 240, 0}, false, pixel);
      if (inPicture) {
        EXPECT_TRUE(!drawn || (pixel[0] == 1 && pixel[1] == 2 && pixel[2] == 3)) << x << "," << y;
      } else {
        EXPECT_EQ(pixel[0], 30) << x << "," << y;  // blue, green, red
        EXPECT_EQ(pixel[2], 10) << x << "," << y;
      }
    }
  }
  // Without decorations nothing moves.
  const JoinPlan plain = PlanJoin(probes, {}, {});
  EXPECT_EQ(plain.canvases[0].width, 20);
  EXPECT_FALSE(plain.decorations.Any());
}

TEST(DecorationsTest, TransparentBackgroundsLeaveTheCornersTransparent) {
  PlannedItem item;
  item.placed = true;
  item.canvas = 0;
  item.width = 40, item.height = 30;
  Decorations d;
  d.radius = 10;
  std::uint8_t corner[4] = {200, 100, 50, 255}, middle[4] = {200, 100, 50, 255};
  ASSERT_TRUE(FramePixel(d, item, 0, 0, {0, 0, 0, 0}, true, corner));
  EXPECT_EQ(corner[3], 0);
  EXPECT_FALSE(FramePixel(d, item, 20, 15, {0, 0, 0, 0}, true, middle));
  EXPECT_EQ(middle[3], 255);
}

TEST(DecorationsTest, ReadsBordersAndShadows) {
  struct Case {
    const char* text;
    bool border;  // else a shadow
    bool good;
    const char* name;
  };
  const Case cases[] = {
      {"3", true, true, "3:#000000"},
      {"3:red", true, true, "3:#ff0000"},
      {"0:#11223344", true, true, "0:#11223344"},
      {"3:nothing", true, false, ""},
      {"-1", true, false, ""},
      {"1001", true, false, ""},
      {"1", false, true, "4,4,8,#00000080"},
      {"0", false, true, "0"},
      {"-4,6,12", false, true, "-4,6,12,#00000080"},
      {"2,2,0,blue", false, true, "2,2,0,#0000ff"},
      {"4,4", false, false, ""},
      {"a,b,c", false, false, ""},
      {"1,1,-3", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decorations d;
    const bool read = c.border ? ParseBorder(c.text, d) : ParseShadow(c.text, d);
    EXPECT_EQ(read, c.good);
    if (read) {
      EXPECT_EQ(c.border ? BorderName(d) : ShadowName(d), c.name);
    }
  }
}

TEST(DecorationsTest, TheShadowFadesWithinItsRoom) {
  Decorations d;
  d.shadow = true;
  d.shadowBlur = 8;
  const FrameRoom room = RoomOf(d);
  EXPECT_EQ(room.right, 12);
  EXPECT_EQ(room.left, 4);
  EXPECT_NEAR(ShadowCover(d, 50, 50, 25, 25), 1.0, 1e-6);
  EXPECT_NEAR(ShadowCover(d, 50, 50, 0, 25), 0.5, 1e-6);
  EXPECT_LT(ShadowCover(d, 50, 50, -8, 25) * 255, 1.0);
}

}  // namespace
}  // namespace jx
