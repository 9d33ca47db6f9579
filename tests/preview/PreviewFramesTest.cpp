// The frames and words of a plan as the preview draws them.
#include <gtest/gtest.h>

#include <numbers>
#include <numeric>

#include "preview/PreviewFrames.h"

namespace {

using jx::Decorations;
using jx::preview::FrameShapesOf;
using jx::preview::ShadowMask;

std::vector<jx::ProbedItem> Probes(std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<jx::ProbedItem> probes;
  for (const auto& [w, h] : sizes) {
    jx::ProbedItem& probe = probes.emplace_back();
    probe.path = "p" + std::to_string(probes.size()) + ".png";
    probe.info = jx::platform::PictureInfo{w, h, 24};
  }
  return probes;
}

// The shapes are the plan's: the tile around the placed picture, the corners no rounder than
// half a side, the room the plan keeps; the shadow's mask holds the tile's whole weight,
// rounded as the tile is, sampled finely or coarsely, and lies where its offset puts it.
TEST(PreviewFrames, ShapesAndShadowFollowThePlan) {
  jx::LayoutChoices choices;
  choices.decorations.border = 3;
  choices.decorations.radius = 40;
  choices.decorations.shadow = true;
  choices.decorations.shadowX = 2;
  choices.decorations.shadowY = 5;
  choices.decorations.shadowBlur = 6;
  jx::LayoutOptions options;
  const jx::JoinPlan plan = jx::PlanJoin(Probes({{60, 40}, {30, 50}}), options, choices);
  const Decorations& d = plan.decorations;
  ASSERT_TRUE(d.shadow);
  const jx::PlannedItem& item = plan.items[0];
  const auto shapes = FrameShapesOf(d, item);
  EXPECT_EQ(shapes.tile, (jx::preview::Box{item.x - 3.0, item.y - 3.0, 66, 46}));
  EXPECT_EQ(shapes.tileRadius, 23);     // half the tile's height
  EXPECT_EQ(shapes.pictureRadius, 20);  // 40 - 3, no more than half the picture's 40
  // The room starts at the part's corner for the first picture and ends where the second's
  // begins.
  EXPECT_EQ(shapes.room.x, 0);
  EXPECT_EQ(shapes.room.y, 0);
  EXPECT_EQ(shapes.room.Right(), FrameShapesOf(d, plan.items[1]).room.x);
  EXPECT_TRUE(shapes.room.Contains(shapes.tile));
  EXPECT_EQ(shapes.shadow.x, shapes.tile.x + 2 - 6);
  EXPECT_EQ(shapes.shadow.y, shapes.tile.y + 5 - 6);

  for (const int cell : {1, 3}) {
    const int columns = static_cast<int>(shapes.shadow.width) / cell;
    const int rows = static_cast<int>(shapes.shadow.height) / cell;
    const std::vector<std::uint8_t> mask = ShadowMask(d, 66, 46, columns, rows);
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(columns * rows));
    const double cellArea = shapes.shadow.width / columns * (shapes.shadow.height / rows);
    const double weight = std::accumulate(mask.begin(), mask.end(), 0.0) / 255 * cellArea;
    // The shadow is the rounded tile's: its corners of radius 23 cut off (4 - pi) r^2.
    const double tileArea = 66 * 46 - (4 - std::numbers::pi) * 23 * 23;
    EXPECT_NEAR(weight, tileArea, tileArea * 0.01) << cell;
    // Even about the tile's middle, full inside it, next to nothing at the mask's edges.
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        const auto at = [&](int cx, int cy) {
          return mask[static_cast<std::size_t>(cy * columns + cx)];
        };
        EXPECT_NEAR(at(x, y), at(columns - 1 - x, rows - 1 - y), 1) << cell << " " << x << "," << y;
      }
    }
    EXPECT_EQ(mask[static_cast<std::size_t>(rows / 2 * columns + columns / 2)], 255) << cell;
    EXPECT_LE(mask[0], 2) << cell;
  }
}

// Every caption, title and number of a part, a box a line with its baseline, and none of
// another part.
TEST(PreviewFrames, TextsAreThePlannedBoxesLineByLine) {
  jx::LayoutChoices choices;
  choices.captions.text = "{index}\\n{width}";
  choices.captions.title = "Part {part}";
  choices.perFile = 2;
  jx::LayoutOptions options;
  const jx::JoinPlan plan = jx::PlanJoin(Probes({{60, 40}, {30, 50}, {40, 40}}), options, choices);
  ASSERT_EQ(plan.canvases.size(), 2u);
  const jx::CaptionDrawing& words = plan.captions;
  ASSERT_GT(words.lineHeight, 0);
  const auto texts = jx::preview::TextsOn(words, 0);
  ASSERT_EQ(texts.size(), 3u);  // two captions and the title
  std::size_t k = 0;
  for (const jx::PlannedCaption& box : words.boxes) {
    if (box.canvas != 0) continue;
    const auto& text = texts[k++];
    EXPECT_EQ(text.box.x, box.x);
    EXPECT_EQ(text.box.y, box.y);
    EXPECT_EQ(text.box.width, box.width);
    EXPECT_EQ(text.box.height, words.lineHeight * static_cast<double>(box.lines.size()));
    ASSERT_EQ(text.lines.size(), box.lines.size());
    for (std::size_t l = 0; l < box.lines.size(); ++l) {
      EXPECT_EQ(text.lines[l].text, box.lines[l]);
      EXPECT_EQ(text.lines[l].baseline,
                box.y + static_cast<double>(l) * words.lineHeight + words.ascent);
    }
  }
  EXPECT_EQ(texts[0].lines[1].text, "60");
  EXPECT_EQ(jx::preview::TextsOn(words, 1).size(), 2u);  // the third picture's, and its title
}

}  // namespace
