/*
 * Checks the planning arithmetic on hand-made sizes. The tests build probed items in memory, pass
 * them to PlanJoin or PlanRun, and compare the resulting canvases, positions, background blocks,
 * reports and refusals with figures worked out by hand. PlanJoin tests fix how one list of
 * pictures is scaled, laid out and cut into parts; PlanRun tests add what the output format
 * demands and the names of the files. Places and Canvases flatten a plan into plain values, so
 * whole layouts compare in one line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "join/plan/JoinPlan.h"
#include "join/plan/RunPlan.h"

namespace jx {
namespace {

// The depth of 24 bits matters to the tests about canvas bytes: a row takes 3 bytes a pixel, so a
// picture 10000 wide costs 30000 bytes a row.
ProbedItem Probe(std::int32_t w, std::int32_t h, const char* name = "p.bmp") {
  return ProbedItem{name, platform::PictureInfo{w, h, 24}, std::nullopt, {}};
}
// Carries an error in place of a size, which is how a failed probe reaches the planner. The number
// 53 is looked for again in the plan's report.
ProbedItem Unreadable(const char* name) {
  return ProbedItem{name, std::nullopt, RuntimeError(53, "Juxtaplex", "File not found"), {}};
}
// Relies on the defaults of LayoutOptions, so a changed default there changes what these tests lay
// out.
LayoutOptions Horizontal() {
  return LayoutOptions{};
}
// A limit of 0 leaves the height of a part without a format limit; a positive one is the greatest
// height a part may reach by adding pictures.
LayoutOptions Vertical(std::int32_t limit = 0) {
  LayoutOptions options;
  options.vertical = true;
  options.verticalLimit = limit;
  return options;
}

// The cases fill this by position, so the order canvas, x, y, width, height must stay as it is.
// The defaulted comparison is what lets vectors of it be compared directly.
struct Placed {
  std::int32_t canvas, x, y, w, h;
  bool operator==(const Placed&) const = default;
};
std::vector<Placed> Places(const JoinPlan& plan) {
  std::vector<Placed> out;
  // Leaves out items that were not placed, so an index into the result differs from the index in
  // plan.items once an earlier item failed.
  for (const auto& item : plan.items) {
    if (item.placed) out.push_back({item.canvas, item.x, item.y, item.width, item.height});
  }
  return out;
}
std::vector<std::pair<std::int32_t, std::int32_t>> Canvases(const JoinPlan& plan) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (const auto& c : plan.canvases) out.emplace_back(c.width, c.height);
  return out;
}

TEST(ScaledSide, UsesTheSinglePrecisionFactorAndRoundsHalvesToEven) {
  struct Case {
    std::int32_t side, percent, expected;
  } cases[] = {
      {45, 10, 5},                 // 0.1f is slightly above a tenth: 4.50000007 -> 5
      {25, 10, 3},                 // 2.50000004 -> 3
      {5, 70, 3},                  // 0.7f is slightly below: 3.49999994 -> 3
      {101, 50, 50},               // 50.5 -> 50 (even)
      {103, 50, 52},               // 51.5 -> 52 (even)
      {61, 50, 30},                // 30.5 -> 30
      {100, 100, 100}, {3, 1, 1},  // 0.03 rounds to 0; a side never becomes empty
      {1, 1, 1},
  };
  for (const auto& c : cases) {
    // The division is done in single precision because the expected values depend on it: 45 times
    // an exact tenth is 4.5 and would round to the even 4, while the float factor lands just above
    // and gives 5.
    EXPECT_EQ(ScaledSide(c.side, static_cast<float>(c.percent) / 100.0f), c.expected)
        << c.side << " at " << c.percent << "%";
  }
}

TEST(PlanJoin, PlacesPicturesEdgeToEdge) {
  const std::vector<ProbedItem> two{Probe(100, 50), Probe(60, 80)};
  const JoinPlan h = PlanJoin(two, Horizontal());
  // Along the layout the sides add up, 100 + 60 = 160; across it the larger one counts, 80 out of
  // 50 and 80.
  EXPECT_EQ(Canvases(h), (std::vector<std::pair<int, int>>{{160, 80}}));
  EXPECT_EQ(Places(h), (std::vector<Placed>{{0, 0, 0, 100, 50}, {0, 100, 0, 60, 80}}));

  const JoinPlan v = PlanJoin(two, Vertical());
  // The same pair turned: the width is the larger of 100 and 60, the height is 50 + 80 = 130.
  EXPECT_EQ(Canvases(v), (std::vector<std::pair<int, int>>{{100, 130}}));
  EXPECT_EQ(Places(v), (std::vector<Placed>{{0, 0, 0, 100, 50}, {0, 0, 50, 60, 80}}));

  // What no picture covers: below the shorter picture, right of the narrower one.
  EXPECT_EQ(h.canvases[0].background, (std::vector<PlannedRect>{{0, 50, 100, 30}}));
  // The second picture is 60 wide and starts at y = 50, which leaves 100 - 60 = 40 columns beside
  // it for its 80 rows.
  EXPECT_EQ(v.canvases[0].background, (std::vector<PlannedRect>{{60, 50, 40, 80}}));
  const JoinPlan even = PlanJoin({Probe(10, 10), Probe(20, 10)}, Horizontal());
  // With equal heights nothing is left over, and the list must be empty instead of holding a block
  // with no area.
  EXPECT_TRUE(even.canvases[0].background.empty());

  const JoinPlan one = PlanJoin({Probe(7, 9)}, Horizontal());
  EXPECT_EQ(Canvases(one), (std::vector<std::pair<int, int>>{{7, 9}}));
}

TEST(PlanJoin, ReducedSizePlacesTheScaledSizes) {
  LayoutOptions options = Horizontal();
  options.reduced = true;
  options.percent = 50;
  const JoinPlan plan = PlanJoin({Probe(101, 61), Probe(103, 61)}, options);
  // Positions add up the rounded sizes: 101 becomes 50 and 103 becomes 52, so the second picture
  // starts at 50 and the canvas is 102 wide, with no gap or overlap between them.
  EXPECT_EQ(Places(plan), (std::vector<Placed>{{0, 0, 0, 50, 30}, {0, 50, 0, 52, 30}}));
  EXPECT_TRUE(plan.items[0].scaled);
  EXPECT_EQ(Canvases(plan), (std::vector<std::pair<int, int>>{{102, 30}}));
}

TEST(PlanJoin, CutsHorizontalStripsBeforeTheyReach16384) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> partWidths;
  } cases[] = {
      {"exactly 16383 stays", {16000, 383}, {16383}},
      {"16384 splits", {16000, 384}, {16000, 384}},
      {"three 6000 wide", {6000, 6000, 6000}, {12000, 6000}},
      {"a lone wide picture is its own part", {20000}, {20000}},
      {"wide picture between others", {100, 20000, 100}, {100, 20000, 100}},
      {"wide picture first", {16384, 1}, {16384, 1}},
  };
  for (const auto& c : cases) {
    std::vector<ProbedItem> probes;
    // A height of 2 keeps the canvases tiny in bytes, 20000 x 2 being about 120000 bytes, so a cut
    // here can come from the width alone.
    for (auto w : c.widths) probes.push_back(Probe(w, 2));
    const JoinPlan plan = PlanJoin(probes, Horizontal());
    std::vector<std::int32_t> widths;
    for (const auto& canvas : plan.canvases) widths.push_back(canvas.width);
    // Comparing the whole list checks the number of parts as well as their widths. For 6000, 6000,
    // 6000 the third picture would bring the sum to 18000, so it opens a second part.
    EXPECT_EQ(widths, c.partWidths) << c.name;
    // Every part starts at x = 0.
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      // Items keep the input order, so a change of canvas index between neighbours marks the first
      // picture of a part.
      if (i == 0 || plan.items[i].canvas != plan.items[i - 1].canvas) {
        EXPECT_EQ(plan.items[i].x, 0) << c.name;
      }
    }
  }
}

TEST(PlanJoin, CutsVerticalRunsOnlyAtTheFormatsLimit) {
  // No limit (bitmap, PNG): never cut, whatever the total height.
  const JoinPlan bmp = PlanJoin({Probe(2, 40000), Probe(2, 40000), Probe(3, 40000)}, Vertical());
  EXPECT_EQ(Canvases(bmp), (std::vector<std::pair<int, int>>{{3, 120000}}));

  // The limit is inclusive: 40000 + 25500 is exactly 65500 and stays together, and one more row
  // opens a new part. The 70000 picture is longer than the limit by itself, so it gets a part of
  // its own and the last picture cannot join it.
  const JoinPlan jpeg =
      PlanJoin({Probe(2, 40000), Probe(2, 25500), Probe(3, 1), Probe(2, 70000), Probe(2, 5)},
               Vertical(65500));
  EXPECT_EQ(Canvases(jpeg),
            (std::vector<std::pair<int, int>>{{2, 65500}, {3, 1}, {2, 70000}, {2, 5}}));
  // Within a part y runs on from the picture before; after a cut it starts again at 0.
  EXPECT_EQ(jpeg.items[1].y, 40000);
  EXPECT_EQ(jpeg.items[2].y, 0);
}

TEST(PlanJoin, SkipsUnreadableItemsAndReportsThemWhenPlaced) {
  const std::vector<ProbedItem> probes{Unreadable("gone.bmp"), Probe(10, 10), Unreadable("x.txt"),
                                       Probe(5, 20)};
  // Failed items keep their place in plan.items but take no room: the second readable picture
  // starts at x = 10, directly after the first.
  const JoinPlan plan = PlanJoin(probes, Horizontal());
  EXPECT_EQ(Places(plan), (std::vector<Placed>{{0, 0, 0, 10, 10}, {0, 10, 0, 5, 20}}));
  // Stops the test here if the list is empty, since the next two lines index into it.
  ASSERT_EQ(plan.items[0].reports.size(), 1u);
  EXPECT_EQ(plan.items[0].reports[0].stage, Stage::kLoad);
  EXPECT_EQ(plan.items[0].reports[0].error.Number(), 53);

  LayoutOptions reduced = Horizontal();
  reduced.reduced = true;
  reduced.percent = 50;
  const JoinPlan small = PlanJoin(probes, reduced);
  // The same load failure is reported under another stage when the run reduces its pictures.
  EXPECT_EQ(small.items[2].reports.at(0).stage, Stage::kLoadScaled);
  // With no readable picture at all there is no canvas, not an empty one.
  EXPECT_TRUE(PlanJoin({Unreadable("a"), Unreadable("b")}, Horizontal()).canvases.empty());
}

TEST(PlanJoin, CutsPartsAtA32BitCanvasAndRefusesOnlyAPictureTooLargeByItself) {
  // Rows of 30000 bytes: 40000 of them fit 32 bits, 80000 do not, so the second picture starts
  // the next part, and the third joins it.
  const JoinPlan v = PlanJoin({Probe(10000, 40000), Probe(10000, 40000), Probe(1, 1)}, Vertical());
  EXPECT_EQ(Places(v), (std::vector<Placed>{
                           {0, 0, 0, 10000, 40000}, {1, 0, 0, 10000, 40000}, {1, 0, 40000, 1, 1}}));
  // The small third picture joins the second part, which becomes 40001 rows of 30000 bytes, still
  // about 1.2e9.
  EXPECT_EQ(Canvases(v), (std::vector<std::pair<int, int>>{{10000, 40000}, {10000, 40001}}));
  EXPECT_TRUE(v.cutForBytes);
  // A cut for bytes is an ordinary result, flagged on the plan, and leaves no report on the items.
  for (const auto& item : v.items) EXPECT_TRUE(item.reports.empty());
  // Two pictures of 20000 rows give 40000 rows of 30000 bytes, 1.2e9 in all, so there is no cut
  // and the flag stays false.
  EXPECT_FALSE(PlanJoin({Probe(10000, 20000), Probe(10000, 20000)}, Vertical()).cutForBytes);

  // 130 photographs of 5640 x 3172 up and down: 40 a part (2^31 bytes hold 40.01 of them).
  const JoinPlan photos = PlanJoin(std::vector<ProbedItem>(130, Probe(5640, 3172)), Vertical());
  EXPECT_EQ(Canvases(photos),
            (std::vector<std::pair<int, int>>{
                {5640, 40 * 3172}, {5640, 40 * 3172}, {5640, 40 * 3172}, {5640, 10 * 3172}}));
  std::size_t placed = 0;
  for (const auto& item : photos.items) placed += item.placed && item.reports.empty() ? 1 : 0;
  EXPECT_EQ(placed, 130u);

  // Across the layout the part grows too: a tall picture beside wide ones starts its own part,
  // and so does a grid row that would pass the bound.
  const JoinPlan across = PlanJoin({Probe(15000, 40000), Probe(10, 48000)}, Horizontal());
  EXPECT_EQ(Canvases(across), (std::vector<std::pair<int, int>>{{15000, 40000}, {10, 48000}}));
  LayoutChoices grid;
  grid.wrap = 2;
  const JoinPlan rows = PlanJoin(std::vector<ProbedItem>(6, Probe(5000, 40000)), Vertical(), grid);
  // Columns of two stack rightwards: one is 5000 x 80000 (1.2e9 bytes), two would be 2.4e9.
  EXPECT_EQ(Canvases(rows),
            (std::vector<std::pair<int, int>>{{5000, 80000}, {5000, 80000}, {5000, 80000}}));
  EXPECT_TRUE(rows.cutForBytes);

  // The total height itself overflowing is reported where it is summed.
  const JoinPlan sum = PlanJoin({Probe(1, 500000000), Probe(1, 2000000000)}, Vertical());
  EXPECT_EQ(sum.items[1].reports.at(0).stage, Stage::kPlaceSum);

  // A picture past the bound by itself is refused where its part would grow, alone or not.
  const JoinPlan h = PlanJoin({Probe(16000, 50000), Probe(300, 50000)}, Horizontal());
  EXPECT_FALSE(h.items[0].placed);
  EXPECT_EQ(h.items[0].reports.at(0).stage, Stage::kPlaceResize);
  EXPECT_EQ(h.items[0].reports.at(0).error.Number(), 6);
  EXPECT_EQ(Canvases(h), (std::vector<std::pair<int, int>>{{300, 50000}}));
  // In the other order the part already begun must survive the refusal with its size unchanged.
  const JoinPlan after = PlanJoin({Probe(300, 50000), Probe(16000, 50000)}, Horizontal());
  EXPECT_EQ(after.items[1].reports.at(0).stage, Stage::kPlaceResize);
  EXPECT_EQ(Canvases(after), (std::vector<std::pair<int, int>>{{300, 50000}}));

  // Named by the output when the plan knows it.
  LayoutOptions named = Vertical();
  named.outputName = "joined.bmp";
  const JoinPlan n = PlanJoin({Probe(1, 1), Probe(16000, 50000)}, named);
  EXPECT_EQ(n.items[1].reports.at(0).error.Description(), "Picture too large (joined.bmp)");
}

// The plan of a run of pictures of these sizes (24 bits unless given) into `output`.
RunPlan PlanOf(const std::vector<ProbedItem>& probes, const std::string& output, bool vertical,
               const LayoutChoices& choices = {}) {
  JoinRequest request;
  request.outputFile = output;
  request.vertical = vertical;
  request.choices = choices;
  // Gives the request one input for each probe in the same order, with the probe's own path, so
  // names in a refusal match the pictures. This form of PlanRun takes finished probes, so the
  // files need not exist.
  for (const ProbedItem& probe : probes) request.inputs.push_back(probe.path);
  return PlanRun(probes, request);
}

TEST(PlanRun, RefusesAPictureLargerThanItsFormatHoldsNamingItAndTheLimit) {
  // A margin counts on both sides, so a picture exactly at the JPEG limit grows from 65500 to
  // 65502 and is refused.
  LayoutChoices margin;
  margin.margin = 1;
  // Three pictures of 6000 in one row come to 18000. No single one is too large, so the refusal
  // names the output, without its folder.
  LayoutChoices grid;
  grid.wrap = 3;
  struct Case {
    const char* what;
    std::vector<ProbedItem> probes;
    const char* output;
    bool vertical;
    LayoutChoices choices;
    std::string refusal;  // "" when the run goes on
  } cases[] = {
      {"taller than a JPEG",
       {Probe(800, 10), Probe(800, 70000, "tall.png")},
       "joined.jpg",
       true,
       {},
       "tall.png is 800 by 70000 pixels, but a JPEG holds at most 65500 pixels a side"},
      {"wider than a JPEG, across",
       {Probe(70000, 10, "wide.png")},
       "joined.jpg",
       true,
       {},
       "wide.png is 70000 by 10 pixels, but a JPEG holds at most 65500 pixels a side"},
      {"taller than a WebP",
       {Probe(800, 20000, "tall.png")},
       "joined.webp",
       true,
       {},
       "tall.png is 800 by 20000 pixels, but a WebP holds at most 16383 pixels a side"},
      {"an animation's wide canvas",
       {Probe(65536, 23, "anim.webp")},
       "joined.webp",
       false,
       {},
       "anim.webp is 65536 by 23 pixels, but a WebP holds at most 16383 pixels a side"},
      {"the same across a vertical WebP",
       {Probe(65536, 23, "anim.webp")},
       "joined.webp",
       true,
       {},
       "anim.webp is 65536 by 23 pixels, but a WebP holds at most 16383 pixels a side"},
      {"past a GIF",
       {Probe(10, 65536, "g.png")},
       "joined.gif",
       true,
       {},
       "g.png is 10 by 65536 pixels, but a GIF holds at most 65535 pixels a side"},
      {"at the limit with a margin",
       {Probe(800, 65500, "tall.png")},
       "joined.jpg",
       true,
       margin,
       "tall.png is 800 by 65500 pixels (with the margins, 65502), but a JPEG holds at most "
       "65500 pixels a side"},
      {"a grid row too wide names the part", std::vector<ProbedItem>(3, Probe(6000, 10)),
       "out/joined.webp", false, grid,
       "joined.webp would be 18000 by 10 pixels, but a WebP holds at most 16383 pixels a side"},
      // What fits, or is cut into parts that fit, goes on.
      {"at the limit", {Probe(800, 65500, "tall.png")}, "joined.jpg", true, {}, ""},
      {"cut into parts", std::vector<ProbedItem>(9, Probe(800, 20000)), "joined.jpg", true, {}, ""},
      {"no limit of its own", {Probe(800, 70000, "tall.png")}, "joined.png", true, {}, ""},
      {"a bitmap", {Probe(65536, 23, "anim.webp")}, "joined.bmp", false, {}, ""},
      {"a TIFF", {Probe(800, 70000, "tall.png")}, "joined.tif", true, {}, ""},
  };
  // A side past the limit is refused in either direction of layout, because cutting between
  // pictures cannot shorten one picture. Nine pictures of 20000 rows go on for the opposite
  // reason: parts of three hold 60000 rows, under the JPEG's 65500.
  for (const Case& c : cases) {
    const RunPlan run = PlanOf(c.probes, c.output, c.vertical, c.choices);
    EXPECT_EQ(run.refusal, c.refusal) << c.what;
  }
  // The numbers come from the format's row of the table.
  EXPECT_EQ(FactsOf(OutputKind::kJpeg).largestHeight, 65500);
  EXPECT_EQ(FactsOf(OutputKind::kWebp).largestWidth, 16383);
}

TEST(PlanRun, FormatsThatHoldAPartWholeCutItAtA32BitCanvas) {
  // A GIF at 24 bits is held whole for its palette: two 20000-pixel squares (1.2e9 bytes
  // each) go in two parts, though a GIF holds 65535 rows. At 8 bits it is written in bands.
  const std::vector<ProbedItem> squares(2, Probe(20000, 20000));
  // Together the squares are 40000 rows, well under the GIF's own limit, so the second file can
  // come from the byte bound only: 60000 x 40000 is 2.4e9.
  const RunPlan held = PlanOf(squares, "joined.gif", true);
  ASSERT_EQ(held.files.size(), 2u);
  // Parts are numbered from 1, with the number placed before the extension.
  EXPECT_EQ(held.files[0].name, "joined-1.gif");
  EXPECT_EQ(held.files[1].height, 20000);
  EXPECT_TRUE(held.refusal.empty());
  std::vector<ProbedItem> palette = squares;
  // Changes the probed depth and nothing else, so the different file count below follows from the
  // depth. The pointer is valid because Probe fills in the info.
  for (ProbedItem& probe : palette) probe.info->bitsPerPixel = 8;
  EXPECT_EQ(PlanOf(palette, "joined.gif", true).files.size(), 1u);
  // A bitmap is cut like the 24-bit GIF, while the PNG below takes both squares in one file.
  EXPECT_EQ(PlanOf(squares, "joined.bmp", true).files.size(), 2u);
  EXPECT_EQ(PlanOf(squares, "joined.png", true).files.size(), 1u);
}

TEST(PlanJoin, OutputsWrittenInBandsAreNotBoundByA32BitCanvas) {
  LayoutOptions png = Vertical();
  png.limitCanvasBytes = false;
  // The same three pictures give two parts when the byte bound applies. Without it they share one
  // canvas of 40000 + 40000 + 1 rows, about 2.4e9 bytes.
  const JoinPlan v = PlanJoin({Probe(10000, 40000), Probe(10000, 40000), Probe(1, 1)}, png);
  EXPECT_TRUE(v.items[1].placed);
  EXPECT_EQ(Canvases(v), (std::vector<std::pair<int, int>>{{10000, 80001}}));
  // Sums along the layout still stay within 32 bits.
  EXPECT_EQ(PlanJoin({Probe(1, 500000000), Probe(1, 2000000000)}, png).items[1].reports.at(0).stage,
            Stage::kPlaceSum);
}

// Every pixel of every part is covered exactly once, by a picture or by a background block, so
// the drawing leaves nothing undrawn and draws nothing twice.
TEST(PlanJoin, PicturesAndBackgroundTileEachPartExactlyWithEveryChoice) {
  // Odd and unequal sizes leave background beside most pictures, and the unreadable item in the
  // middle must leave no hole behind.
  const std::vector<ProbedItem> probes{Probe(23, 11), Probe(9, 30), Unreadable("x"), Probe(17, 17),
                                       Probe(30, 6),  Probe(5, 21), Probe(12, 12),   Probe(40, 3)};
  std::vector<LayoutChoices> table;
  for (Align align : {Align::kStart, Align::kCentre, Align::kEnd}) {
    for (std::int32_t wrap : {0, 1, 3}) {
      for (std::int32_t gap : {0, 2}) {
        LayoutChoices c;
        c.align = align;
        c.wrap = wrap;
        c.gap = gap;
        // The margin is 1 or 3, never 0, so each layout has an edge of background to tile.
        c.margin = gap + 1;
        c.maxSize = wrap == 1 ? 0 : 70;
        c.perFile = wrap == 3 ? 1 : 0;
        table.push_back(c);
      }
    }
  }
  for (bool vertical : {false, true}) {
    for (const LayoutChoices& c : table) {
      LayoutOptions options = vertical ? Vertical() : Horizontal();
      const JoinPlan plan = PlanJoin(probes, options, c);
      const std::string what = std::string(vertical ? "v" : "h") + " align " + AlignName(c.align) +
                               " wrap " + std::to_string(c.wrap) + " gap " + std::to_string(c.gap);
      // One counter for each pixel of each part, raised whenever a picture or block covers it. The
      // canvases are small, so the products below fit an int.
      std::vector<std::vector<int>> cover;
      for (const auto& canvas : plan.canvases) {
        cover.emplace_back(static_cast<std::size_t>(canvas.width * canvas.height), 0);
      }
      // The bounds check has to come before the counting, which would otherwise write outside the
      // counters. A failed ASSERT leaves just this lambda, and the test itself goes on with the
      // next rectangle.
      auto mark = [&](std::int32_t part, const PlannedRect& r) {
        const auto& canvas = plan.canvases[static_cast<std::size_t>(part)];
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= canvas.width &&
                    r.y + r.height <= canvas.height)
            << what;
        for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
          for (std::int32_t x = r.x; x < r.x + r.width; ++x) {
            ++cover[static_cast<std::size_t>(part)][static_cast<std::size_t>(y * canvas.width + x)];
          }
        }
      };
      int placed = 0;
      for (const auto& item : plan.items) {
        if (!item.placed) continue;
        ++placed;
        mark(item.canvas, {item.x, item.y, item.width, item.height});
      }
      for (std::size_t p = 0; p < plan.canvases.size(); ++p) {
        for (const auto& block : plan.canvases[p].background) {
          mark(static_cast<std::int32_t>(p), block);
        }
        // A count of 0 is a pixel left undrawn, and 2 or more is an overlap.
        for (int n : cover[p]) ASSERT_EQ(n, 1) << what << " part " << p;
        // Margins are background on every side.
        const auto& canvas = plan.canvases[p];
        EXPECT_GE(canvas.width, 2 * c.margin + 1) << what;
      }
      // Eight items less the unreadable one leave seven.
      EXPECT_EQ(placed, 7) << what;
      // From this table just wrap 0 gets here: wrap 1 has maxSize 0, and wrap 3 has perFile 1.
      if (c.maxSize > 0 && c.perFile == 0) {
        for (const auto& canvas : plan.canvases) {
          // Without a wrap a part grows along the layout, right when horizontal and down when
          // vertical. With one, whole rows stack across it, so the direction is turned.
          const bool growsRight = vertical == (c.wrap > 0);
          const std::int32_t length = growsRight ? canvas.width : canvas.height;
          // Over the limit only when a single picture (row) is longer by itself.
          if (length > c.maxSize) {
            std::int32_t count = 0;
            for (const auto& item : plan.items) {
              // The loop has no index, so the item's canvas is recognised by its address in
              // plan.canvases.
              if (item.placed && &plan.canvases[static_cast<std::size_t>(item.canvas)] == &canvas)
                ++count;
            }
            EXPECT_LE(count, c.wrap > 0 ? c.wrap : 1) << what;
          }
        }
      }
    }
  }
}

TEST(PlanJoin, FitGivesEveryPictureTheCommonSideInProportion) {
  const std::vector<ProbedItem> probes{Probe(25, 10), Probe(7, 25), Probe(12, 15)};
  struct Case {
    FitMode fit;
    std::int32_t pixels;
    bool vertical;
    std::vector<Placed> sizes;
  } cases[] = {
      // Heights become 25: 25 * 25 / 10 = 62.5 -> 62 (even); 12 * 25 / 15 = 20.
      {FitMode::kLargest, 0, false, {{0, 0, 0, 62, 25}, {0, 62, 0, 7, 25}, {0, 69, 0, 20, 25}}},
      // Heights become 10: 7 * 10 / 25 = 2.8 -> 3; 12 * 10 / 15 = 8.
      {FitMode::kSmallest, 0, false, {{0, 0, 0, 25, 10}, {0, 25, 0, 3, 10}, {0, 28, 0, 8, 10}}},
      // Widths become 7: 10 * 7 / 25 = 2.8 -> 3; 15 * 7 / 12 = 8.75 -> 9.
      {FitMode::kSmallest, 0, true, {{0, 0, 0, 7, 3}, {0, 0, 3, 7, 25}, {0, 0, 28, 7, 9}}},
      // Widths become 1: the heights round to 0 and stay 1, or to 4 (25 / 7 = 3.57).
      {FitMode::kPixels, 1, true, {{0, 0, 0, 1, 1}, {0, 0, 1, 1, 4}, {0, 0, 5, 1, 1}}},
  };
  for (const auto& c : cases) {
    LayoutChoices choices;
    choices.fit = c.fit;
    choices.fitPixels = c.pixels;
    const JoinPlan plan = PlanJoin(probes, c.vertical ? Vertical() : Horizontal(), choices);
    EXPECT_EQ(Places(plan), c.sizes) << FitName(c.fit, c.pixels) << (c.vertical ? " v" : " h");
    // Checked for the vertical cases alone, since the first picture of a horizontal case may
    // already have the common height: at kSmallest it stays 25 x 10.
    EXPECT_TRUE(plan.items[0].scaled || !c.vertical);
  }
  // --reduce applies after the common size: 62 x 25 at 50% is 31 x 12 (12.5 -> 12).
  LayoutOptions reduced = Horizontal();
  reduced.reduced = true;
  reduced.percent = 50;
  LayoutChoices largest;
  largest.fit = FitMode::kLargest;
  // The order shows in the result. Reducing first would turn 25 x 10 into 12 x 5 and the common
  // height into 12, giving a picture 29 x 12 instead.
  EXPECT_EQ(Places(PlanJoin(probes, reduced, largest))[0], (Placed{0, 0, 0, 31, 12}));
}

}  // namespace
}  // namespace jx
