// Borders, rounded corners and shadows: their room in the layout, their masks against the
// analytic circle, and the values the options take.
#include "join/plan/Decorations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// The shadow of a rounded tile is the rounded shape blurred: against the shape's mask summed in
// fine steps under the Gaussian, within a level, and sharp as the corner's mask without blur.
TEST(DecorationsTest, TheShadowOfRoundedCornersIsRounded) {
  Decorations d;
  d.shadow = true;
  d.radius = 10;
  const std::int32_t w = 40, h = 30;
  const auto inside = [&](double x, double y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const double cx = std::clamp(x, 10.0, w - 10.0), cy = std::clamp(y, 10.0, h - 10.0);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 100;
  };
  for (const int blur : {3, 9, 20}) {
    SCOPED_TRACE(blur);
    d.shadowBlur = blur;
    const double sigma = blur / 3.0, step = std::min(0.1, sigma / 10);
    const int steps = static_cast<int>(std::ceil(8 * sigma / step));
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0.5, 0.5}, {2.5, 3.5}, {-1.5, 4.5}, {5.5, -2.5}, {20.5, 0.5}, {38.5, 28.5}}) {
      double sum = 0, weights = 0;
      // The middle of each small square, so that no edge falls on a sample.
      for (int i = 0; i < steps; ++i) {
        const double u = -4 * sigma + (i + 0.5) * step;
        for (int j = 0; j < steps; ++j) {
          const double v = -4 * sigma + (j + 0.5) * step;
          const double g = std::exp(-(u * u + v * v) / (2 * sigma * sigma));
          weights += g;
          if (inside(x + u, y + v)) sum += g;
        }
      }
      EXPECT_NEAR(ShadowCover(d, w, h, x, y), sum / weights, 1.0 / 255) << x << "," << y;
    }
  }
  d.shadowBlur = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_DOUBLE_EQ(ShadowCover(d, w, h, x + 0.5, y + 0.5), RoundedCover(w, h, 10, x, y));
    }
  }
  // Without corners, the box's.
  d.radius = 0;
  d.shadowBlur = 8;
  EXPECT_NEAR(ShadowCover(d, 50, 50, 0, 0), 0.25, 1e-6);
}

// Every pixel of every part is a picture's or the background's exactly once (a frame's room is
// the background's), and every frame lies on its part.
void ExpectTiled(const JoinPlan& plan, const FrameRoom& room) {
  for (std::size_t c = 0; c < plan.canvases.size(); ++c) {
    const PlannedCanvas& canvas = plan.canvases[c];
    std::vector<int> covered(static_cast<std::size_t>(canvas.width) * canvas.height);
    const auto cover = [&](const PlannedRect& r) {
      ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= canvas.width &&
                  r.y + r.height <= canvas.height)
          << r.x << "," << r.y << " " << r.width << "x" << r.height;
      for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
        for (std::int32_t x = r.x; x < r.x + r.width; ++x) {
          ++covered[static_cast<std::size_t>(y) * canvas.width + x];
        }
      }
    };
    for (const PlannedRect& r : canvas.background) cover(r);
    for (const PlannedItem& item : plan.items) {
      if (!item.placed || item.canvas != static_cast<std::int32_t>(c)) continue;
      cover({item.x, item.y, item.width, item.height});
      EXPECT_TRUE(item.x - room.left >= 0 && item.y - room.top >= 0 &&
                  item.x + item.width + room.right <= canvas.width &&
                  item.y + item.height + room.bottom <= canvas.height);
    }
    for (std::size_t i = 0; i < covered.size(); ++i) {
      ASSERT_EQ(covered[i], 1) << "part " << c << " at " << i % canvas.width << ","
                               << i / canvas.width;
    }
  }
}

std::vector<ProbedItem> Pictures(const std::vector<std::pair<std::int32_t, std::int32_t>>& sizes) {
  std::vector<ProbedItem> probes;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ProbedItem& p = probes.emplace_back();
    p.path = "pic" + std::to_string(i) + ".png";
    p.info = platform::PictureInfo{};
    p.info->width = sizes[i].first, p.info->height = sizes[i].second;
  }
  return probes;
}

// Cells, exact sizes and justified rows make room for each picture's frame and caption.
TEST(DecorationsTest, CellsSizesAndJustifiedRowsMakeRoomForFramesAndCaptions) {
  const auto probes = Pictures({{200, 100}, {60, 120}, {90, 90}, {300, 40}, {50, 50}});
  Decorations frame;
  frame.border = 3;
  frame.radius = 8;
  frame.shadow = true;  // 4,4,8: 4 left and above, 12 right and below
  const FrameRoom room = RoomOf(frame);

  // Cells of 110 x 120: each picture, its frame and its caption inside its cell, the picture
  // as large as its shape allows in what they leave.
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    LayoutChoices c;
    c.cell = {110, 120};
    c.wrap = 2;
    c.gap = 7;
    c.margin = 5;
    c.decorations = frame;
    c.captions.text = "{name}";
    LayoutOptions options;
    options.vertical = vertical;
    const JoinPlan plan = PlanJoin(probes, options, c);
    ExpectTiled(plan, room);
    ASSERT_EQ(plan.captions.boxes.size(), probes.size());
    const std::int32_t box = plan.captions.lineHeight + plan.captions.padding;
    ASSERT_GT(plan.captions.lineHeight, 0);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const PlannedItem& item = plan.items[i];
      const auto along = static_cast<std::int32_t>(i % 2), line = static_cast<std::int32_t>(i / 2);
      const std::int32_t cellX = 5 + (vertical ? line : along) * (110 + 7);
      const std::int32_t cellY = 5 + (vertical ? along : line) * (120 + 7);
      EXPECT_GE(item.x - room.left, cellX) << i;
      EXPECT_GE(item.y - room.top, cellY) << i;
      EXPECT_LE(item.x + item.width + room.right, cellX + 110) << i;
      const PlannedCaption& caption = plan.captions.boxes[i];
      EXPECT_GE(caption.y, item.y + item.height + room.bottom) << i;
      EXPECT_LE(caption.y + plan.captions.lineHeight, cellY + 120) << i;
      // A picture larger than the room left is as large as its shape allows in it: one side
      // meets it, the other in proportion.
      const std::int32_t roomW = 110 - room.left - room.right;
      const std::int32_t roomH = 120 - room.top - room.bottom - box;
      const double aspect = static_cast<double>(probes[i].info->width) / probes[i].info->height;
      if (probes[i].info->width <= roomW && probes[i].info->height <= roomH) {
        EXPECT_EQ(item.width, probes[i].info->width) << i;
        continue;
      }
      EXPECT_TRUE(item.width == roomW || item.height == roomH) << i;
      EXPECT_LE(item.width == roomW ? std::abs(item.height - item.width / aspect)
                                    : std::abs(item.width - item.height * aspect),
                0.5 + 1e-9)
          << i;
    }
  }

  // Justified rows 400 long: frames and gaps included, the pictures keep their shapes.
  {
    LayoutChoices c;
    c.justify = 400;
    c.wrap = 2;
    c.gap = 6;
    c.decorations = frame;
    const JoinPlan plan = PlanJoin(probes, {}, c);
    ExpectTiled(plan, room);
    for (std::size_t first = 0; first + 1 < probes.size(); first += 2) {
      const PlannedItem& a = plan.items[first];
      const PlannedItem& b = plan.items[first + 1];
      EXPECT_EQ(b.x + b.width + room.right - (a.x - room.left), 400) << first;
      EXPECT_EQ(a.height, b.height) << first;
    }
  }

  // An exact size holds the title, the footer and every frame.
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill ? "covered" : "inside");
    LayoutChoices c;
    c.size = {500, 260};
    c.cellFill = fill;
    c.margin = 4;
    c.wrap = 3;
    c.decorations = frame;
    c.captions.title = "{part}";
    c.captions.footer = "{name}\\n{index}";
    const JoinPlan plan = PlanJoin(probes, {}, c);
    ASSERT_EQ(plan.refusal, "");
    ASSERT_EQ(plan.canvases.size(), 1u);
    EXPECT_EQ(plan.canvases[0].width, 500);
    EXPECT_EQ(plan.canvases[0].height, 260);
    ExpectTiled(plan, room);
    for (const PlannedCaption& strip : plan.captions.boxes) {
      EXPECT_LE(strip.y + static_cast<std::int32_t>(strip.lines.size()) * plan.captions.lineHeight,
                260);
    }
    for (const PlannedItem& item : plan.items) {
      if (!item.placed) continue;
      EXPECT_GE(item.y - room.top, 4 + plan.captions.lineHeight) << "below the title";
    }
  }
  // Covered by pictures that all fall outside it, a part still keeps its title's rows.
  {
    LayoutChoices c;
    // Two cells 200 apart, and a narrow part over the middle of the gap.
    c.size = {20, 400};
    c.cellFill = true;
    c.cell = {100, 100};
    c.gap = 200;
    c.alongAlign = Align::kCentre;
    c.captions.title = "{name}";
    const JoinPlan plan = PlanJoin(Pictures({{50, 60}, {70, 40}}), {}, c);
    ASSERT_EQ(plan.canvases.size(), 1u);
    EXPECT_TRUE(std::none_of(plan.items.begin(), plan.items.end(),
                             [](const PlannedItem& item) { return item.placed; }));
    EXPECT_EQ(plan.canvases[0].height, 400);
    ExpectTiled(plan, {});
  }
  // A title and footer that leave no room are refused, as is one past the longest part.
  LayoutChoices tight;
  tight.size = {300, 30};
  tight.captions.title = "{name}";
  tight.captions.footer = "{name}";
  EXPECT_NE(PlanJoin(probes, {}, tight).refusal, "");
  LayoutChoices longest;
  longest.maxSize = 30;
  longest.captions.title = "{name}";
  longest.captions.footer = "{name}";
  LayoutOptions down;
  down.vertical = true;
  EXPECT_NE(PlanJoin(probes, down, longest).refusal, "");
  // The longest part holds its title and footer.
  longest.maxSize = 300;
  const JoinPlan parts = PlanJoin(probes, down, longest);
  EXPECT_GT(parts.canvases.size(), 1u);
  for (const PlannedCanvas& canvas : parts.canvases) EXPECT_LE(canvas.height, 300);
}

}  // namespace
}  // namespace jx
