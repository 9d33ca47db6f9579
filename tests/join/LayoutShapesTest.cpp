// Cells, exact sizes, justified rows, separate gaps, boxes and aligned rows, measured on the
// plan: the rectangles drawing, the dry run and the preview all read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "join/plan/JoinPlan.h"
#include "join/plan/RunPlan.h"

namespace jx {
namespace {

// Only width and height vary between probes, so any difference between two planned items comes
// from size or place in the list.
ProbedItem Probe(std::int32_t w, std::int32_t h) {
  return ProbedItem{"p.png", platform::PictureInfo{w, h, 24}, std::nullopt, {}};
}

// Wide, tall, square and very flat shapes together. Seven is no multiple of 2, 3 or 4, so each
// wrap used with this list leaves a short last row; the cell test below also counts on seven for
// its number of rows.
const std::vector<ProbedItem> kMixed{Probe(23, 11), Probe(9, 30),  Probe(17, 17), Probe(30, 6),
                                     Probe(5, 21),  Probe(12, 12), Probe(40, 3)};

LayoutOptions Direction(bool vertical) {
  LayoutOptions options;
  options.vertical = vertical;
  return options;
}

// Every pixel of every part is covered once, by a picture or a background block, and every
// crop lies inside its picture.
void ExpectTiled(const std::vector<ProbedItem>& probes, const JoinPlan& plan,
                 const std::string& what) {
  // One counter for each pixel of each part. Counting, rather than setting a flag, tells a hole
  // (0) from an overlap (2 or more).
  std::vector<std::vector<int>> cover;
  for (const auto& canvas : plan.canvases) {
    // Widening the width first makes the product a size_t, so a large part doesn't overflow 32
    // bits.
    cover.emplace_back(static_cast<std::size_t>(canvas.width) * canvas.height, 0);
  }
  // Counts one rectangle into its part. A failed ASSERT leaves only this lambda, so a bad
  // rectangle stays uncounted and the loop over the plan goes on.
  auto mark = [&](std::int32_t part, const PlannedRect& r) {
    const auto& canvas = plan.canvases[static_cast<std::size_t>(part)];
    // This must come before the loops below: the counters are indexed without a check, and a
    // rectangle past the edge would write into the next row or outside the vector.
    ASSERT_TRUE(r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 &&
                r.x + r.width <= canvas.width && r.y + r.height <= canvas.height)
        << what;
    for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
      for (std::int32_t x = r.x; x < r.x + r.width; ++x) {
        // Pixels lie row after row: in a part 20 wide, x 3 and y 2 is counter 2 * 20 + 3 = 43.
        ++cover[static_cast<std::size_t>(part)][static_cast<std::size_t>(y) * canvas.width + x];
      }
    }
  };
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const auto& item = plan.items[i];
    // An item left out has no rectangle on any part. It keeps its index, though, which is what
    // lets probes[i] below belong to plan.items[i].
    if (!item.placed) continue;
    mark(item.canvas, {item.x, item.y, item.width, item.height});
    const auto& s = item.source;
    // The crop is measured in the picture's own pixels, before scaling, so it is held against the
    // probed size and not the part's.
    EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.width > 0 && s.height > 0 &&
                s.x + s.width <= probes[i].info->width && s.y + s.height <= probes[i].info->height)
        << what << " crop of picture " << i;
  }
  for (std::size_t p = 0; p < plan.canvases.size(); ++p) {
    for (const auto& block : plan.canvases[p].background) mark(static_cast<std::int32_t>(p), block);
    // Checked only once pictures and background are both counted. ASSERT ends the helper at the
    // first wrong pixel, where EXPECT would report thousands for one misplaced block.
    for (int n : cover[p]) ASSERT_EQ(n, 1) << what << " part " << p;
  }
}

TEST(LayoutShapes, PicturesAndBackgroundTileEachPartWithEveryNewChoice) {
  std::vector<std::pair<std::string, LayoutChoices>> table;
  // Each entry starts from fresh defaults, so no setting leaks into the next. The setter runs at
  // once inside add, so the loop variable it holds by reference is still alive.
  auto add = [&](std::string name, auto set) {
    LayoutChoices c;
    set(c);
    table.emplace_back(std::move(name), c);
  };
  for (Align a : {Align::kStart, Align::kCentre, Align::kEnd}) {
    const std::string n = AlignName(a);
    add("cell " + n, [&](LayoutChoices& c) {
      // With enum values running from 0 to 2 this mirrors the alignment: start across goes with
      // end along, and centre with centre. Mixing up the two directions then shows.
      c.cell = {14, 19}, c.wrap = 3, c.align = a, c.alongAlign = Align(2 - int(a)), c.gap = 2;
    });
    add("cell auto fit " + n, [&](LayoutChoices& c) {
      c.cellAuto = true, c.fit = FitMode::kLargest, c.alongAlign = a, c.margin = 3, c.perFile = 2;
    });
    add("cell fill " + n, [&](LayoutChoices& c) {
      c.cell = {16, 10}, c.cellFill = true, c.wrap = 2, c.gap = 1, c.gapY = 4, c.alongAlign = a;
    });
    add("size " + n, [&](LayoutChoices& c) {
      c.size = {100, 37}, c.align = a, c.alongAlign = a, c.margin = 2, c.wrap = 3;
    });
    // The word "cut" in a name is read by the loop below, which then doesn't ask for all seven
    // pictures to be placed. A new entry that can lose pictures needs it too.
    add("size cover cut " + n, [&](LayoutChoices& c) {
      c.size = {33, 50}, c.cellFill = true, c.alongAlign = a, c.align = a, c.margin = 1;
    });
    add("size cells " + n, [&](LayoutChoices& c) {
      c.size = {61, 61}, c.cell = {20, 20}, c.wrap = 3, c.align = a, c.gap = 3;
    });
    // Enlarged far, cut through source pixels; and shrunk until some pictures take no pixel.
    add("size cover up cut " + n, [&](LayoutChoices& c) {
      c.size = {997, 613}, c.cellFill = true, c.wrap = 2, c.align = a, c.alongAlign = a;
    });
    add("size tiny cut " + n, [&](LayoutChoices& c) {
      c.size = {9, 9}, c.gap = 5, c.alongAlign = a;
    });
    add("justify " + n, [&](LayoutChoices& c) {
      c.justify = 90, c.wrap = 3, c.align = a, c.gap = 2, c.gapY = 5, c.alignRows = a;
    });
    add("justify strip " + n, [&](LayoutChoices& c) { c.justify = 131, c.gap = 3, c.perFile = 3; });
    add("rows " + n, [&](LayoutChoices& c) {
      c.wrap = 3, c.alignRows = a, c.gap = 3, c.gapY = 1, c.margin = 2, c.align = a;
    });
    add("box " + n, [&](LayoutChoices& c) {
      c.fit = FitMode::kBox, c.fitBox = {15, 9}, c.wrap = 4, c.alignRows = a, c.align = a;
    });
  }
  // Twelve layouts for three alignments make 36 entries, each planned in both directions.
  for (bool vertical : {false, true}) {
    for (const auto& [name, c] : table) {
      const JoinPlan plan = PlanJoin(kMixed, Direction(vertical), c);
      const std::string what = (vertical ? "vertical " : "horizontal ") + name;
      ExpectTiled(kMixed, plan, what);
      // Covering a size cuts away what passes its edges, whole pictures too.
      if (name.find("cut") != std::string::npos) continue;
      // The tiling check can't notice a lost picture, since background may cover its place just as
      // well, so the placed ones are counted too.
      EXPECT_EQ(std::count_if(plan.items.begin(), plan.items.end(),
                              [](const PlannedItem& i) { return i.placed; }),
                static_cast<long>(kMixed.size()))
          << what;
    }
  }
}

TEST(LayoutShapes, CellsCentreEachPictureAndLineUpTheColumns) {
  for (bool vertical : {false, true}) {
    LayoutChoices c;
    c.cell = {20, 16};
    c.wrap = 3;
    c.gap = 4;
    c.gapY = 2;
    c.margin = 5;
    c.align = Align::kCentre;
    c.alongAlign = Align::kCentre;
    const JoinPlan plan = PlanJoin(kMixed, Direction(vertical), c);
    ASSERT_EQ(plan.canvases.size(), 1u);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      const auto& item = plan.items[i];
      // The 3 is the wrap set above. A row runs along the strip, so in a vertical plan it stands
      // upright, and the row number moves x while the column moves y.
      const auto row = static_cast<std::int32_t>(i / 3), column = static_cast<std::int32_t>(i % 3);
      // Cells 20 x 16 with 4 pixels across and 2 down between them.
      const std::int32_t cellX = 5 + (vertical ? row : column) * (20 + 4);
      // Picture 5 is in row 1, column 2: its cell starts at 53, 23 in a horizontal plan and at 29,
      // 41 in a vertical one.
      const std::int32_t cellY = 5 + (vertical ? column : row) * (16 + 2);
      const auto& p = *kMixed[i].info;
      // Scaled down only, to fit; never up.
      EXPECT_TRUE(item.width <= 20 && item.height <= 16) << i;
      // A picture too big for the cell must touch a pair of its sides, so it isn't shrunk more
      // than needed: 17 x 17 has to come out 16 high. The last clause lets 12 x 12 pass without
      // touching any.
      EXPECT_TRUE(item.width == 20 || item.height == 16 || (p.width <= 20 && p.height <= 16)) << i;
      // The half is rounded down, so an odd spare pixel falls to the right or below: 15 spare
      // pixels are 7 before and 8 after.
      EXPECT_EQ(item.x - cellX, (20 - item.width) / 2) << (vertical ? "v " : "h ") << i;
      EXPECT_EQ(item.y - cellY, (16 - item.height) / 2) << (vertical ? "v " : "h ") << i;
    }
    const std::int32_t rows = 3, columns = 3;  // seven pictures, three a row
    // Each column brings its cell and a gap, and the last gap is taken off again: 10 + 3 * 24 - 4
    // = 78 wide, and 10 + 3 * 18 - 2 = 62 high. The short last row doesn't make the part smaller.
    EXPECT_EQ(plan.canvases[0].width, 10 + (vertical ? rows : columns) * 24 - 4);
    EXPECT_EQ(plan.canvases[0].height, 10 + (vertical ? columns : rows) * 18 - 2);
  }
}

TEST(LayoutShapes, CellFillCropsAroundTheCentreToTheCellsShape) {
  LayoutChoices c;
  c.cell = {10, 10};
  c.cellFill = true;
  const std::vector<ProbedItem> probes{Probe(40, 20), Probe(7, 21), Probe(10, 10), Probe(5, 5)};
  const JoinPlan plan = PlanJoin(probes, Direction(false), c);
  // The largest square is kept and the excess split evenly: 40 x 20 loses 10 columns on each side,
  // 7 x 21 loses 7 rows above and below. The square ones are kept whole.
  const PlannedRect crops[] = {{10, 0, 20, 20}, {0, 7, 7, 7}, {0, 0, 10, 10}, {0, 0, 5, 5}};
  for (std::size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(plan.items[i].source, crops[i]) << i;
    EXPECT_EQ(plan.items[i].width, 10);
    EXPECT_EQ(plan.items[i].height, 10);
    EXPECT_EQ(plan.items[i].x, 10 * static_cast<std::int32_t>(i));
    // Only the 10 x 10 picture already has the cell's size. The 5 x 5 one is enlarged, which a
    // cell without fill doesn't do.
    EXPECT_EQ(plan.items[i].scaled, i != 2) << i;
  }
}

TEST(LayoutShapes, EveryPartIsExactlyTheChosenSize) {
  struct Case {
    PixelSize size;
    bool fill, vertical;
    std::int32_t margin, perFile;
  };
  // Landscape, square, upright and tiny sizes, in both directions. The last leaves only 5 x 3
  // inside its margins, where the 40 x 3 picture would be 0.375 pixels high.
  const Case cases[] = {{{1080, 1080}, false, false, 0, 0},  {{1920, 1080}, false, true, 10, 3},
                        {{2480, 3508}, false, false, 40, 2}, {{300, 200}, true, false, 5, 0},
                        {{64, 900}, true, true, 0, 4},       {{7, 5}, false, false, 1, 1}};
  for (const Case& k : cases) {
    LayoutChoices c;
    c.size = k.size;
    c.cellFill = k.fill;
    c.margin = k.margin;
    c.perFile = k.perFile;
    c.align = c.alongAlign = Align::kCentre;
    const JoinPlan plan = PlanJoin(kMixed, Direction(k.vertical), c);
    const std::string what = SizeName(k.size) + (k.fill ? " fill" : "");
    ExpectTiled(kMixed, plan, what);
    for (const auto& canvas : plan.canvases) {
      EXPECT_EQ(canvas.width, k.size.width) << what;
      EXPECT_EQ(canvas.height, k.size.height) << what;
    }
    // Fitting touches two opposite margins and is centred between the others; covering
    // reaches all four.
    for (std::size_t p = 0; p < plan.canvases.size(); ++p) {
      // Bounds of all pictures on this part. A placed picture ends to the right of 0, so x1 still
      // being 0 after the loop means the part holds none.
      std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = 0, y1 = 0;
      for (const auto& item : plan.items) {
        // The plan lists the pictures of all parts together, so those of other parts are passed
        // over.
        if (!item.placed || item.canvas != static_cast<std::int32_t>(p)) continue;
        x0 = std::min(x0, item.x), y0 = std::min(y0, item.y);
        x1 = std::max(x1, item.x + item.width), y1 = std::max(y1, item.y + item.height);
      }
      // A picture scaled to less than a pixel is left out, its part left background.
      if (x1 == 0) continue;
      const std::int32_t m = k.margin, W = k.size.width, H = k.size.height;
      // True when the pictures, taken as one block, reach from margin to margin in that direction.
      const bool acrossFull = x0 == m && x1 == W - m, downFull = y0 == m && y1 == H - m;
      if (k.fill) {
        // Covered along the strip, whose pictures meet edge to edge.
        EXPECT_TRUE(k.vertical ? downFull : acrossFull) << what;
      } else {
        EXPECT_TRUE(acrossFull || downFull) << what;
        // One pixel of difference is allowed because odd space can't be halved: a block 75 high in
        // 1080 leaves 1005, split into 502 and 503.
        EXPECT_LE(std::abs((x0 - m) - (W - m - x1)), 1) << what;
        EXPECT_LE(std::abs((y0 - m) - (H - m - y1)), 1) << what;
      }
    }
  }
}

TEST(LayoutShapes, ASizeLargerThanAWholeCanvasHoldsIsRefusedBeforeDecoding) {
  JoinRequest request;
  request.inputs = {"a.bmp"};
  request.vertical = true;
  // Nearly two billion pixels. Only the output name changes between the two runs, so the format
  // alone decides the refusal.
  request.choices.size = {30000, 65535};
  for (const char* output : {"joined.bmp", "joined.png"}) {
    request.outputFile = output;
    const RunPlan run = PlanRun({Probe(10, 10)}, request);
    // A bitmap is held whole; a PNG is written in bands.
    EXPECT_EQ(run.refusal.empty(), std::string(output) == "joined.png") << run.refusal;
  }
}

TEST(LayoutShapes, EveryJustifiedRowIsExactlyTheWidth) {
  struct Case {
    std::int32_t justify, wrap, perFile, gap;
    bool vertical;
  };
  // Wrap 0 leaves the strip unbroken within a part, so these cases also try single rows and, with
  // perFile, rows on separate parts.
  const Case cases[] = {{1920, 0, 0, 0, false}, {1920, 0, 0, 7, false}, {500, 3, 0, 4, false},
                        {77, 2, 0, 1, true},    {300, 0, 3, 2, false},  {2000, 4, 0, 0, false}};
  for (const Case& k : cases) {
    LayoutChoices c;
    c.justify = k.justify;
    c.wrap = k.wrap;
    c.perFile = k.perFile;
    c.gap = k.gap;
    c.margin = 3;
    const JoinPlan plan = PlanJoin(kMixed, Direction(k.vertical), c);
    const std::string what = "justify " + std::to_string(k.justify) + " wrap " +
                             std::to_string(k.wrap) + (k.vertical ? " vertical" : "");
    ExpectTiled(kMixed, plan, what);
    // Rows by their place across: each from the start of the first to the end of the last.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<const PlannedItem*>> rows;
    for (const auto& item : plan.items) {
      // Pictures of one row share their place across, so part and place together name the row. The
      // map keeps these keys sorted, which makes the last one visited the last row of the last
      // part.
      rows[{item.canvas, k.vertical ? item.x : item.y}].push_back(&item);
    }
    std::size_t seen = 0;
    for (const auto& [where, items] : rows) {
      ++seen;
      std::int32_t start = INT32_MAX, end = 0;
      for (const PlannedItem* item : items) {
        const std::int32_t a = k.vertical ? item->y : item->x;
        start = std::min(start, a);
        end = std::max(end, a + (k.vertical ? item->height : item->width));
      }
      // Only the last row of a wrapped plan may stay short. Without wrap, or with a single row,
      // each row has to fill the width.
      const bool last = seen == rows.size() && k.wrap > 0 && rows.size() > 1;
      // One height (width) a justified row.
      for (const PlannedItem* item : items) {
        if (!last) {
          // Scaling to one common height is what lets a row of different shapes fill the width
          // without cropping, so one that differs would break the row.
          EXPECT_EQ(k.vertical ? item->width : item->height,
                    k.vertical ? items[0]->width : items[0]->height)
              << what;
        }
      }
      if (last) {
        EXPECT_LE(end - start, k.justify) << what;
      } else {
        // The 3 is the margin set above. The justified width lies between the margins and includes
        // the gaps, so the part itself is wider.
        EXPECT_EQ(start, 3) << what;
        EXPECT_EQ(end - start, k.justify) << what;
      }
    }
  }
}

TEST(LayoutShapes, GapsAcrossAndDownAreSeparate) {
  const std::vector<ProbedItem> probes{Probe(10, 10), Probe(10, 10), Probe(10, 10), Probe(10, 10)};
  for (bool vertical : {false, true}) {
    LayoutChoices c;
    c.wrap = 2;
    c.gap = 3;
    c.gapY = 8;
    const JoinPlan plan = PlanJoin(probes, Direction(vertical), c);
    // Side by side 3 apart, one above the other 8 apart, whichever way the grid runs.
    EXPECT_EQ(plan.canvases[0].width, 23);
    // Two pictures and the gap between them: 10 + 8 + 10 down, as 10 + 3 + 10 across.
    EXPECT_EQ(plan.canvases[0].height, 28);
    // The last of four sits in the second row and second column, so its place is the same in both
    // directions, while pictures 1 and 2 change places.
    EXPECT_EQ(plan.items[3].x, 13);
    EXPECT_EQ(plan.items[3].y, 18);
  }
  // One number is both, as before.
  LayoutChoices one;
  // With gapY left unset, gap serves both directions: 10 + 5 + 10 = 25 each way.
  one.wrap = 2;
  one.gap = 5;
  EXPECT_EQ(PlanJoin(probes, Direction(false), one).canvases[0].width, 25);
  EXPECT_EQ(PlanJoin(probes, Direction(false), one).canvases[0].height, 25);
}

TEST(LayoutShapes, BoxFitsEveryPictureInsideKeepingItsShape) {
  LayoutChoices c;
  c.fit = FitMode::kBox;
  c.fitBox = {20, 10};
  const std::vector<ProbedItem> probes{Probe(40, 10), Probe(5, 5), Probe(9, 30), Probe(20, 10)};
  const JoinPlan plan = PlanJoin(probes, Direction(false), c);
  // The smaller of the two ratios decides: 40 x 10 takes 20/40 and becomes 20 x 5, and 9 x 30
  // takes 10/30 and becomes 3 x 10. The box also enlarges: 5 x 5 doubles to 10 x 10.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{20, 5}, {10, 10}, {3, 10}, {20, 10}};
  for (std::size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(plan.items[i].width, sizes[i].first) << i;
    EXPECT_EQ(plan.items[i].height, sizes[i].second) << i;
  }
}

TEST(LayoutShapes, AShortLastRowSitsWhereTheRowsAlignmentPutsIt) {
  const std::vector<ProbedItem> probes{Probe(10, 10), Probe(10, 10), Probe(10, 10)};
  // The full row is 20 wide and the last picture 10, so 10 pixels are free: none, half or all of
  // them go before it.
  const std::pair<Align, std::int32_t> cases[] = {
      {Align::kStart, 0}, {Align::kCentre, 5}, {Align::kEnd, 10}};
  for (const auto& [align, x] : cases) {
    LayoutChoices c;
    c.wrap = 2;
    c.alignRows = align;
    const JoinPlan plan = PlanJoin(probes, Direction(false), c);
    EXPECT_EQ(plan.items[2].x, x) << AlignName(align);
    EXPECT_EQ(plan.items[2].y, 10);
    // The full row has no space to share out, so the alignment must not move it.
    EXPECT_EQ(plan.items[0].x, 0);
    EXPECT_EQ(plan.canvases[0].width, 20);
  }
}

}  // namespace
}  // namespace jx
