#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "BrowserPage.h"
#include "ScrolledPage.h"
#include "TempDir.h"
#include "join/stitching/StitchAnalysis.h"
#include "join/stitching/StitchCrops.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

using test::Image;

// A page 1200 rows long seen through a window of 240 rows (40 of header, 30 of footer) at
// irregular scroll steps; the second capture ends inside a blank run and the last one shows
// blank space above its footer.
const std::vector<std::int32_t> kPositions{0, 130, 215, 360, 490, 620, 760, 900, 1030};

test::PageContent Content() {
  test::PageContent c;
  c.blank = {{260, 50}, {1120, 80}};
  return c;
}

test::Captures TallPage(const test::PageContent& content = Content(),
                        const std::vector<std::int32_t>& positions = kPositions) {
  return test::Capture(test::DrawContent(content), test::DrawBar(content.width, 40, 1, 120),
                       test::DrawBar(content.width, 30, 2, 200), 240, positions);
}

enum class Format { kPng, kJpeg75, kJpeg90 };

// The captures written as files and what the program reads back from them.
struct Files {
  test::TempDir dir;
  std::vector<std::string> paths;
  std::vector<Image> decoded;

  Files(const std::vector<Image>& shots, Format format) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const auto bitmap = shots[i].ToBitmap();
      if (format == Format::kPng) {
        paths.push_back(dir.file("shot" + std::to_string(i) + ".png"));
        platform::WritePng(*bitmap, paths.back());
      } else {
        paths.push_back(dir.file("shot" + std::to_string(i) + ".jpg"));
        platform::WriteJpeg(*bitmap, paths.back(), format == Format::kJpeg75 ? 75 : 90);
      }
      decoded.push_back(Image::FromBitmap(*platform::LoadPicture(paths.back())));
    }
  }
  std::vector<OpenRowsFunction> Openers() const {
    std::vector<OpenRowsFunction> out;
    for (const std::string& path : paths) {
      out.push_back([path] { return platform::Open(path); });
    }
    return out;
  }
};

// The kept parts of the pictures, one after the other as the join places them.
Image Stitched(const std::vector<Image>& shots, std::vector<StitchPair>& pairs, bool vertical) {
  std::vector<PlannedRect> sizes;
  for (const Image& shot : shots) sizes.push_back({0, 0, shot.width, shot.height});
  const std::vector<PlannedRect> crops = StitchCrops(sizes, pairs, vertical);
  Image out;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Image upright = vertical ? shots[i] : shots[i].Transposed();
    const PlannedRect& c = crops[i];
    const Image kept = vertical ? upright.Rows(c.y, c.height) : upright.Rows(c.x, c.width);
    out = i == 0 ? kept : out.Above(kept);
  }
  return vertical ? out : out.Transposed();
}

double MeanError(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.bgr.size(); ++i) sum += std::abs(a.bgr[i] - b.bgr[i]);
  return sum / static_cast<double>(a.bgr.size());
}

// Captures saved losslessly give back the page exactly, whether their pixels are kept for the
// comparisons or read again from the files; sideways scrolling the same by columns.
struct ExactCase {
  const char* name;
  bool vertical;
  std::size_t holdLimit;
};
// Named in test listings by its name, not by its bytes.
void PrintTo(const ExactCase& c, std::ostream* os) {
  *os << c.name;
}

class StitchExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(StitchExact, PngCapturesGiveBackTheTallPage) {
  const ExactCase& param = GetParam();
  test::Captures page = TallPage();
  if (!param.vertical) {
    page.page = page.page.Transposed();
    for (Image& shot : page.shots) shot = shot.Transposed();
  }
  const Files files(page.shots, Format::kPng);
  StitchAnalysis analysis = AnalyseStitching(files.Openers(), param.vertical, param.holdLimit);
  ASSERT_EQ(analysis.pairs.size(), kPositions.size() - 1);
  for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
    const StitchPair& pair = analysis.pairs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(pair.outcome, StitchOutcome::kStitched);
    // Lines the same at the same place in both (blank ones, say) count as fixed too.
    EXPECT_GE(pair.header, 40);
    EXPECT_GE(pair.footer, 30);
  }
  const Image out = Stitched(files.decoded, analysis.pairs, param.vertical);
  ASSERT_EQ(out.width, page.page.width);
  ASSERT_EQ(out.height, page.page.height);
  EXPECT_TRUE(out.bgr == page.page.bgr);
}

INSTANTIATE_TEST_SUITE_P(Stitch, StitchExact,
                         ::testing::Values(ExactCase{"Held", true, kStitchHoldLimit},
                                           ExactCase{"ReadAgain", true, 0},
                                           ExactCase{"Sideways", false, kStitchHoldLimit},
                                           ExactCase{"SidewaysReadAgain", false, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// JPEG captures: the stitched picture has the page's size and stays within JPEG's error.
TEST(Stitch, JpegCapturesGiveThePageWithinASmallError) {
  for (const Format format : {Format::kJpeg75, Format::kJpeg90}) {
    SCOPED_TRACE(format == Format::kJpeg75 ? "quality 75" : "quality 90");
    const test::Captures page = TallPage();
    const Files files(page.shots, format);
    StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
    for (const StitchPair& pair : analysis.pairs) EXPECT_TRUE(pair.Stitched());
    const Image out = Stitched(files.decoded, analysis.pairs, true);
    ASSERT_EQ(out.width, page.page.width);
    ASSERT_EQ(out.height, page.page.height);
    EXPECT_LT(MeanError(out, page.page), 3.0);
  }
}

// Pairs that must be joined as they are, with the reason the command line gives.
TEST(Stitch, LeavesPairsThatDoNotProveAnOverlap) {
  const test::Captures page = TallPage();
  test::PageContent blank = Content();
  blank.blank = {{120, 130}};  // the overlap of rows 0-170 and 150-320 lies inside it
  test::PageContent stripes = Content();
  stripes.stripesAt = 100;  // rows 100-500 repeat one band of marks
  stripes.stripes = 400;
  stripes.blank.clear();
  const Image narrower = page.shots[1].Transposed().Rows(0, 300).Transposed();

  struct Case {
    const char* name;
    Image first, second;
    StitchOutcome outcome;
  } cases[] = {
      {"different widths", page.shots[0], narrower, StitchOutcome::kDifferentSize},
      {"no overlap", TallPage(Content(), {0, 400}).shots[0], TallPage(Content(), {0, 400}).shots[1],
       StitchOutcome::kNoOverlap},
      {"blank overlap", TallPage(blank, {0, 150}).shots[0], TallPage(blank, {0, 150}).shots[1],
       StitchOutcome::kAmbiguous},
      {"repeating overlap", TallPage(stripes, {180, 300}).shots[0],
       TallPage(stripes, {180, 300}).shots[1], StitchOutcome::kAmbiguous},
      {"the same capture", page.shots[2], page.shots[2], StitchOutcome::kNothingScrolled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files({c.first, c.second}, Format::kPng);
    StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
    ASSERT_EQ(analysis.pairs.size(), 1u);
    EXPECT_EQ(analysis.pairs[0].outcome, c.outcome);
    // Joined as they are: both whole.
    const auto crops = StitchCrops(
        {{0, 0, c.first.width, c.first.height}, {0, 0, c.second.width, c.second.height}},
        analysis.pairs, true);
    EXPECT_EQ(crops[0], (PlannedRect{0, 0, c.first.width, c.first.height}));
    EXPECT_EQ(crops[1], (PlannedRect{0, 0, c.second.width, c.second.height}));
  }
}

TEST(Stitch, AnUnreadablePictureLeavesItsPairsAndReportsItsError) {
  const test::Captures page = TallPage();
  Files files({page.shots[0], page.shots[1], page.shots[2]}, Format::kPng);
  files.paths[1] = files.dir.file("missing.png");
  const StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
  ASSERT_EQ(analysis.pairs.size(), 2u);
  EXPECT_EQ(analysis.pairs[0].outcome, StitchOutcome::kUnreadable);
  EXPECT_EQ(analysis.pairs[1].outcome, StitchOutcome::kUnreadable);
  EXPECT_FALSE(analysis.errors[0]);
  ASSERT_TRUE(analysis.errors[1]);
  EXPECT_EQ(analysis.errors[1]->Number(), err::kFileNotFound);
}

// This process's resident memory, in bytes.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A picture whose header claims a size and whose data fails at once; it notes the resident
// memory when its first rows are asked for.
class ClaimOnly final : public platform::PictureRows {
 public:
  ClaimOnly(std::int32_t width, std::int32_t height, std::int64_t& residentAtRead)
      : info_{width, height, 24}, residentAtRead_(residentAtRead) {}
  const platform::PictureInfo& Info() const override { return info_; }
  void Read(std::uint8_t* const*, std::int32_t) override {
    residentAtRead_ = ResidentBytes();
    RaiseForFile(err::kInvalidPicture, "claim.png");
  }
  std::int32_t RowsRead() const override { return 0; }

 private:
  platform::PictureInfo info_;
  std::int64_t& residentAtRead_;
};

// What the analysis holds grows with the rows read, not with the size a header claims: before
// the first row, 100,000,000 rows (or 10,000,000 columns) cost no more than a row.
TEST(Stitch, MemoryFollowsTheRowsReadNotTheClaimedSize) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's shadow of each byte touched counts as resident";
#endif
  for (const bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "rows" : "columns");
    const std::int32_t width = vertical ? 1 : 10'000'000, height = vertical ? 100'000'000 : 100;
    std::int64_t atRead = 0;
    const std::int64_t before = ResidentBytes();
    try {
      StitchPicture picture([&] { return std::make_unique<ClaimOnly>(width, height, atRead); },
                            vertical, kStitchHoldLimit);
      ADD_FAILURE() << "a picture that fails was measured";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Description(), "Invalid picture (claim.png)");
    }
    ASSERT_NE(atRead, 0);
    EXPECT_LT(atRead - before, std::int64_t{64} << 20);
  }
}

// Pages as a browser captures them, with the effects of real pages. Each is given back line for
// line: exactly from PNG, within JPEG's noise from JPEG at quality 75. The scrollbar is not
// compared: each kept part keeps its own.
test::Browser Bars(std::int32_t header, std::int32_t headerShadow, std::int32_t footer,
                   std::int32_t footerShadow) {
  test::Browser b;
  b.header = test::DrawTitleBar(400, header, 1, {40, 60, 150});
  if (footer > 0) b.footer = test::DrawTitleBar(400, footer, 2, {90, 90, 100});
  b.headerShadow = headerShadow;
  b.footerShadow = footerShadow;
  return b;
}

test::Browsed ShadowedBars() {
  return test::Browse(test::DrawDocPage({}), Bars(44, 12, 30, 8),
                      {0, 137, 290, 461, 600, 777, 930, 1100});
}
test::Browsed ScrollbarLargeSteps() {
  test::Browser b = Bars(44, 12, 30, 8);
  b.scrollbar = 15;
  return test::Browse(test::DrawDocPage({}), b, {0, 180, 352, 530, 700, 878, 1050});
}
test::Browsed ScrollbarLeftDark() {
  test::Browser b = Bars(44, 12, 0, 0);
  b.scrollbar = 15;
  b.scrollbarLeft = true;
  test::DocPage d;
  d.dark = true;
  return test::Browse(test::DrawDocPage(d), b, {0, 160, 333, 470, 650, 812});
}
test::Browsed BlankStretches() {
  test::DocPage d;
  d.blank = {{300, 160}, {900, 120}};
  return test::Browse(test::DrawDocPage(d), Bars(44, 12, 30, 8),
                      {0, 150, 262, 420, 560, 700, 820, 1000});
}
test::Browsed SmallOverlapsUnderATallHeader() {
  test::DocPage d;
  d.listing = true;
  return test::Browse(test::DrawDocPage(d), Bars(120, 0, 0, 0), {0, 160, 320, 480, 640, 800});
}
test::Browsed ClockInTheHeader() {
  test::Browser b = Bars(60, 10, 30, 0);
  b.clock = 22;
  return test::Browse(test::DrawDocPage({}), b, {0, 121, 260, 410, 560, 700});
}
test::Browsed HeaderShrinksWhenItPins() {
  test::Browser b = Bars(50, 8, 0, 0);
  b.unpinned = test::DrawTitleBar(400, 100, 3, {40, 60, 150});
  b.view = 400;
  return test::Browse(test::DrawDocPage({}), b, {0, 68, 300, 520, 790});
}
test::Browsed LogRowsScrolledByWholeRows() {
  test::Browser b = Bars(40, 0, 0, 0);
  b.view = 500;
  return test::Browse(test::DrawLogTable(400, 50, false), b, {0, 300, 600, 900, 1020});
}
test::Browsed BlankRowsEndingTwoCaptures() {
  test::DocPage d;
  d.blank = {{500, 120}};
  test::Browser b = Bars(40, 0, 0, 0);
  return test::Browse(test::DrawDocPage(d), b, {0, 230, 280, 330, 450});
}
// Content fades in over the rows above the footer as it scrolls into view.
test::Browsed ContentFadesIn() {
  test::Browser b = Bars(44, 12, 30, 8);
  b.fadeIn = 40;
  return test::Browse(test::DrawDocPage({}), b, {0, 120, 233, 360, 470, 600});
}
// Small steps of 37 rows, so every pair overlaps by most of the window.
test::Browsed SmallSteps() {
  std::vector<std::int32_t> positions;
  for (std::int32_t p = 0; p <= 37 * 8; p += 37) positions.push_back(p);
  return test::Browse(test::DrawDocPage({}), Bars(44, 12, 30, 8), positions);
}
// Captured at a device scale factor of 2: every pixel of the page and of the bars drawn twice
// across and twice down.
test::Image Doubled(const test::Image& image) {
  test::Image out(image.width * 2, image.height * 2);
  for (std::int32_t y = 0; y < out.height; ++y) {
    for (std::int32_t x = 0; x < out.width; ++x) {
      std::copy_n(image.Pixel(x / 2, y / 2), 3, out.Pixel(x, y));
    }
  }
  return out;
}
test::Browsed DoubleScale() {
  test::Browser b = Bars(44, 12, 30, 8);
  b.header = Doubled(b.header);
  b.footer = Doubled(b.footer);
  b.headerShadow *= 2;
  b.footerShadow *= 2;
  b.view *= 2;
  b.scrollbar = 30;
  return test::Browse(Doubled(test::DrawDocPage({})), b, {0, 310, 580, 900, 1164});
}
// A wide table scrolled sideways: its first column sticks, with a shadow beside it, and the
// scrollbar runs along the bottom.
test::Browsed SidewaysStickyColumn() {
  test::Browser b = Bars(48, 10, 0, 0);
  b.scrollbar = 12;
  test::Browsed page = test::Browse(test::DrawDocPage({}), b, {0, 150, 277, 430, 590});
  page.truth = page.truth.Transposed();
  for (test::Image& shot : page.shots) shot = shot.Transposed();
  return page;
}

struct BrowserCase {
  const char* name;
  test::Browsed (*draw)();
  bool vertical = true;
};
void PrintTo(const BrowserCase& c, std::ostream* os) {
  *os << c.name;
}

class StitchBrowser : public ::testing::TestWithParam<std::tuple<BrowserCase, Format>> {};

TEST_P(StitchBrowser, GivesBackThePageLineForLine) {
  const auto& [c, format] = GetParam();
  const test::Browsed page = c.draw();
  const Files files(page.shots, format);
  StitchAnalysis analysis = AnalyseStitching(files.Openers(), c.vertical);
  for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
    EXPECT_EQ(analysis.pairs[i].outcome, StitchOutcome::kStitched) << "pair " << i;
  }
  const Image out = Stitched(files.decoded, analysis.pairs, c.vertical);
  ASSERT_EQ(out.width, page.truth.width);
  ASSERT_EQ(out.height, page.truth.height);
  // Compared as rows down the page, the scrollbar left out: exactly from PNG; from JPEG, no line
  // and no mean further from the page than the captures' own lines are from theirs.
  const auto upright = [&](const Image& image) { return c.vertical ? image : image.Transposed(); };
  const auto lineError = [&](const Image& x, const Image& y, std::int32_t line) {
    double sum = 0;
    for (std::int32_t i = page.from; i < page.to; ++i) {
      for (int k = 0; k < 3; ++k) sum += std::abs(x.Pixel(i, line)[k] - y.Pixel(i, line)[k]);
    }
    return sum / (3.0 * (page.to - page.from));
  };
  double noiseLine = 0, noiseTotal = 0, noiseLines = 0;
  for (std::size_t i = 0; i < page.shots.size(); ++i) {
    const Image shot = upright(page.shots[i]), decoded = upright(files.decoded[i]);
    for (std::int32_t y = 0; y < shot.height; ++y, ++noiseLines) {
      const double e = lineError(shot, decoded, y);
      noiseLine = std::max(noiseLine, e);
      noiseTotal += e;
    }
  }
  const Image got = upright(out), want = upright(page.truth);
  double total = 0;
  for (std::int32_t y = 0; y < got.height; ++y) {
    const double e = lineError(got, want, y);
    total += e;
    ASSERT_LE(e, noiseLine) << "line " << y << " of " << got.height;
  }
  EXPECT_LE(total / got.height, 1.5 * noiseTotal / noiseLines);
}

INSTANTIATE_TEST_SUITE_P(
    Stitch, StitchBrowser,
    ::testing::Combine(
        ::testing::Values(BrowserCase{"ShadowedBars", ShadowedBars},
                          BrowserCase{"ScrollbarLargeSteps", ScrollbarLargeSteps},
                          BrowserCase{"ScrollbarLeftDark", ScrollbarLeftDark},
                          BrowserCase{"BlankStretches", BlankStretches},
                          BrowserCase{"SmallOverlaps", SmallOverlapsUnderATallHeader},
                          BrowserCase{"ClockInTheHeader", ClockInTheHeader},
                          BrowserCase{"HeaderShrinksWhenItPins", HeaderShrinksWhenItPins},
                          BrowserCase{"LogRows", LogRowsScrolledByWholeRows},
                          BrowserCase{"BlankRowsEndingTwoCaptures", BlankRowsEndingTwoCaptures},
                          BrowserCase{"SmallSteps", SmallSteps},
                          BrowserCase{"ContentFadesIn", ContentFadesIn},
                          BrowserCase{"DoubleScale", DoubleScale},
                          BrowserCase{"SidewaysStickyColumn", SidewaysStickyColumn, false}),
        ::testing::Values(Format::kPng, Format::kJpeg75)),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) == Format::kPng ? "Png" : "Jpeg75");
    });

// Pairs whose overlap lies wholly in blank space, or whose rows repeat across all of it, or
// whose page scrolls beside a fixed sidebar, are joined as they are, with the reason the command
// line gives; the pairs around them still stitch.
TEST(StitchBrowser, BlankRepeatingOrSidebarOverlapsAreNotGuessed) {
  using O = StitchOutcome;
  test::DocPage wideBlanks;
  wideBlanks.blank = {{300, 250}, {900, 180}};
  test::Browser logs = Bars(40, 0, 0, 0);
  logs.view = 500;
  struct Case {
    const char* name;
    test::Browsed page;
    std::vector<O> outcomes;
  };
  std::vector<Case> cases{
      {"blank stretches longer than the overlaps",
       test::Browse(test::DrawDocPage(wideBlanks), Bars(44, 12, 30, 8),
                    {0, 150, 262, 420, 560, 700, 820, 1000}),
       {O::kStitched, O::kStitched, O::kAmbiguous, O::kStitched, O::kStitched, O::kStitched,
        O::kAmbiguous}},
      // Scrolled by ten rows of thirty pixels: not "nothing scrolled".
      {"identical log rows",
       test::Browse(test::DrawLogTable(400, 50, true), logs, {0, 300, 600}),
       {O::kAmbiguous, O::kAmbiguous}},
  };
  // Steps longer than the window: nothing is shared, so nothing may be cut.
  test::Browser apart = Bars(44, 12, 30, 8);
  apart.scrollbar = 15;
  cases.push_back({"steps past the window",
                   test::Browse(test::DrawDocPage({}), apart, {0, 300, 620, 950}),
                   {O::kNoOverlap, O::kNoOverlap, O::kNoOverlap}});
  // A sidebar of links that stays while the page scrolls beside it: crops cannot give the
  // page back, and the reason says why.
  test::Browser nav = Bars(44, 0, 0, 0);
  test::DocPage links;
  links.width = 110;
  links.height = nav.view;
  links.seed = 11;
  nav.sidebar = test::DrawDocPage(links);
  cases.push_back({"a fixed sidebar",
                   test::Browse(test::DrawDocPage({}), nav, {0, 120, 250}),
                   {O::kFixedSide, O::kFixedSide}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Format format : {Format::kPng, Format::kJpeg75}) {
      const Files files(c.page.shots, format);
      const StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
      std::vector<O> outcomes;
      for (const StitchPair& pair : analysis.pairs) outcomes.push_back(pair.outcome);
      EXPECT_EQ(outcomes, c.outcomes);
    }
  }
}

// Pages drawn with bars, shadows, scrollbars, clocks and blank stretches picked by a seed, and
// captured at random steps, some past the window: whatever pairs are stitched are stitched at the
// page's true step. These seeds once gave runs of JPEG noise in blank space, or the inside of a
// code block, that matched at a wrong step.
TEST(StitchBrowser, RandomPagesAreNeverStitchedAtAWrongStep) {
  for (const std::uint32_t seed : {11u, 33u}) {
    SCOPED_TRACE(seed);
    test::Numbers n(seed * 31);
    test::DocPage d;
    d.seed = seed;
    d.dark = n.Next(2) != 0;
    d.listing = n.Next(3) == 0;
    if (n.Next(2) != 0) d.blank = {{200 + n.Next(600), 40 + n.Next(200)}};
    test::Browser b;
    b.header = test::DrawTitleBar(400, 30 + n.Next(90), seed, {40, 60, 150});
    if (n.Next(2) != 0)
      b.footer = test::DrawTitleBar(400, 20 + n.Next(30), seed + 1, {90, 90, 100});
    b.headerShadow = n.Next(2) != 0 ? n.Next(16) : 0;
    b.footerShadow = b.footer.height > 0 ? n.Next(10) : 0;
    b.scrollbar = n.Next(2) != 0 ? 8 + n.Next(12) : 0;
    b.scrollbarLeft = n.Next(4) == 0;
    if (n.Next(3) == 0) b.clock = 22;
    const std::int32_t scrolled = b.view - b.header.height - b.footer.height;
    std::vector<std::int32_t> positions{0};
    while (positions.back() + scrolled + 400 < d.height) {
      positions.push_back(positions.back() + 20 + n.Next(scrolled + 60));
    }
    const test::Browsed page = test::Browse(test::DrawDocPage(d), b, positions);
    const Files files(page.shots, Format::kJpeg75);
    const StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
    for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
      const StitchPair& pair = analysis.pairs[i];
      if (!pair.Stitched()) continue;
      EXPECT_EQ(b.view - pair.header - pair.overlap - pair.footer, positions[i + 1] - positions[i])
          << "pair " << i;
    }
  }
}

// Pages whose text takes only the left part of the window, a blank margin beside it: a pair
// that is not stitched is never said to have a sidebar, for a blank margin stays in place
// without being one. Seed 61 once gave "a sidebar stays in place" for such a pair.
TEST(StitchBrowser, ABlankMarginIsNoSidebar) {
  for (const std::uint32_t seed : {57u, 61u, 64u}) {
    SCOPED_TRACE(seed);
    test::Numbers n(seed * 31);
    test::DocPage d;
    d.seed = seed;
    d.listing = n.Next(2) == 0;
    d.width = 300 + n.Next(200);
    const Image text = test::DrawDocPage(d);
    const std::int32_t width = d.width + 100 + n.Next(400);
    Image content(width, text.height);
    for (std::int32_t y = 0; y < text.height; ++y) {
      std::copy_n(text.Pixel(0, y), static_cast<std::size_t>(text.width) * 3, content.Pixel(0, y));
    }
    test::Browser b;
    b.header = test::DrawTitleBar(width, 30 + n.Next(40), seed, {40, 60, 150});
    if (n.Next(2) != 0)
      b.footer = test::DrawTitleBar(width, 20 + n.Next(30), seed + 1, {90, 90, 100});
    b.headerShadow = n.Next(2) != 0 ? n.Next(14) : 0;
    if (n.Next(3) == 0) b.clock = 22;
    const std::int32_t scrolled = b.view - b.header.height - b.footer.height;
    std::vector<std::int32_t> positions{0};
    while (positions.back() + scrolled + 200 < d.height) {
      positions.push_back(positions.back() + scrolled - 8 - n.Next(80));
    }
    const test::Browsed page = test::Browse(content, b, positions);
    const Files files(page.shots, seed % 2 != 0 ? Format::kPng : Format::kJpeg75);
    const StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
    for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
      const StitchPair& pair = analysis.pairs[i];
      EXPECT_NE(pair.outcome, StitchOutcome::kFixedSide) << "pair " << i;
      if (pair.Stitched()) {
        EXPECT_EQ(b.view - pair.header - pair.overlap - pair.footer,
                  positions[i + 1] - positions[i])
            << "pair " << i;
      }
    }
  }
}

// Pictures a few pixels across or long hold too few lines to prove an overlap; they are read
// and compared without going past their edges, either way round.
TEST(Stitch, TinyPicturesAreNeverStitched) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {1, 5},  {5, 1},
                                                         {2, 3}, {17, 2}, {3, 40}};
  for (const auto& [width, height] : sizes) {
    for (const bool vertical : {true, false}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                   (vertical ? " down" : " sideways"));
      Image first(width, height), second(width, height);
      test::Numbers n(static_cast<std::uint32_t>(width * 100 + height));
      for (std::uint8_t& byte : first.bgr) byte = static_cast<std::uint8_t>(n.Next(256));
      for (std::uint8_t& byte : second.bgr) byte = static_cast<std::uint8_t>(n.Next(256));
      const Files files({first, second, second}, Format::kPng);
      const StitchAnalysis analysis = AnalyseStitching(files.Openers(), vertical);
      ASSERT_EQ(analysis.pairs.size(), 2u);
      EXPECT_EQ(analysis.pairs[0].outcome, StitchOutcome::kNoOverlap);
      EXPECT_EQ(analysis.pairs[1].outcome, StitchOutcome::kNothingScrolled);
    }
  }
}

// Every line of one picture is compared with every line of the other, so a long, thin pair
// (a small file) is not looked into: it would take many minutes. It is joined as it is.
TEST(Stitch, LongThinPicturesAreNotLookedInto) {
  Image column(1, 300'000);
  test::Numbers n(3);
  for (std::uint8_t& byte : column.bgr) byte = static_cast<std::uint8_t>(n.Next(256));
  const Files files({column, column}, Format::kPng);
  const StitchAnalysis analysis = AnalyseStitching(files.Openers(), true);
  ASSERT_EQ(analysis.pairs.size(), 1u);
  EXPECT_EQ(analysis.pairs[0].outcome, StitchOutcome::kNoOverlap);
}

// The crops alone: who keeps the header and footer, and pairs that cannot be applied.
TEST(StitchCrops, KeepsTheFirstHeaderAndTheLastFooter) {
  using O = StitchOutcome;
  const StitchPair joined{O::kStitched, 10, 5, 20};
  struct Case {
    const char* name;
    bool vertical;
    std::vector<PlannedRect> sizes;
    std::vector<StitchPair> pairs;
    std::vector<PlannedRect> crops;
    std::vector<O> outcomes;
  } cases[] = {
      {"three stitched",
       true,
       {{0, 0, 50, 100}, {0, 0, 50, 100}, {0, 0, 50, 100}},
       {joined, joined},
       {{0, 0, 50, 95}, {0, 30, 50, 65}, {0, 30, 50, 70}},
       {O::kStitched, O::kStitched}},
      {"sideways, second pair not stitched",
       false,
       {{0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0, 80, 50}},
       {joined, {O::kNoOverlap}},
       {{0, 0, 95, 50}, {30, 0, 70, 50}, {0, 0, 80, 50}},
       {O::kStitched, O::kNoOverlap}},
      {"numbers past the picture",
       true,
       {{0, 0, 50, 30}, {0, 0, 50, 100}},
       {joined},
       {{0, 0, 50, 30}, {0, 0, 50, 100}},
       {O::kNoOverlap}},
      {"middle picture would keep nothing",
       true,
       {{0, 0, 50, 100}, {0, 0, 50, 40}, {0, 0, 50, 100}},
       {{O::kStitched, 10, 0, 25}, {O::kStitched, 10, 10, 5}},
       {{0, 0, 50, 100}, {0, 35, 50, 5}, {0, 0, 50, 100}},
       {O::kStitched, O::kNothingScrolled}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StitchCrops(c.sizes, c.pairs, c.vertical), c.crops);
    for (std::size_t i = 0; i < c.pairs.size(); ++i) EXPECT_EQ(c.pairs[i].outcome, c.outcomes[i]);
  }
}

// The planner places the kept parts end to end; reduced, the kept parts are what is scaled.
TEST(StitchPlan, PlacesTheKeptPartsEndToEnd) {
  std::vector<ProbedItem> probes(4);
  for (ProbedItem& p : probes) p.info = platform::PictureInfo{50, 100, 24};
  probes[1].info.reset();  // unreadable: its neighbours pair up
  probes[0].stitchNext = {StitchOutcome::kStitched, 10, 5, 20};
  probes[2].stitchNext = {StitchOutcome::kStitched, 10, 5, 20};
  LayoutOptions options;
  options.vertical = true;
  LayoutChoices choices;
  choices.stitch = true;
  const JoinPlan plan = PlanJoin(probes, options, choices);
  EXPECT_EQ(plan.items[0].source, (PlannedRect{0, 0, 50, 95}));
  EXPECT_EQ(plan.items[2].source, (PlannedRect{0, 30, 50, 65}));
  EXPECT_EQ(plan.items[3].source, (PlannedRect{0, 30, 50, 70}));
  EXPECT_EQ(plan.items[2].y, 95);
  EXPECT_EQ(plan.items[3].y, 160);
  EXPECT_EQ(plan.items[2].stitchNext, StitchOutcome::kStitched);
  ASSERT_EQ(plan.canvases.size(), 1u);
  EXPECT_EQ(plan.canvases[0].height, 230);

  options.reduced = true;
  options.percent = 50;
  const JoinPlan half = PlanJoin(probes, options, choices);
  EXPECT_EQ(half.items[2].source, (PlannedRect{0, 30, 50, 65}));
  EXPECT_EQ(half.items[2].height, 32);  // 32.5 to the even neighbour
  EXPECT_EQ(half.items[3].y, 48 + 32);
  EXPECT_EQ(half.canvases[0].height, 48 + 32 + 35);

  EXPECT_EQ(PlanJoin(probes, options).canvases[0].height, 150);  // the analysis is ignored
}

// A gap separates only the pictures that were not stitched together.
TEST(StitchPlan, GapsOnlyBetweenPicturesNotStitched) {
  std::vector<ProbedItem> probes(3);
  for (ProbedItem& p : probes) p.info = platform::PictureInfo{50, 100, 24};
  probes[0].stitchNext = {StitchOutcome::kStitched, 10, 5, 20};
  probes[1].stitchNext = {StitchOutcome::kNoOverlap, 0, 0, 0};
  LayoutOptions options;
  options.vertical = true;
  LayoutChoices choices;
  choices.stitch = true;
  choices.gap = 7;
  const JoinPlan plan = PlanJoin(probes, options, choices);
  ASSERT_EQ(plan.canvases.size(), 1u);
  EXPECT_EQ(plan.items[1].y, plan.items[0].height);
  EXPECT_EQ(plan.items[2].y, plan.items[1].y + plan.items[1].height + 7);
  EXPECT_EQ(plan.items[2].source, (PlannedRect{0, 0, 50, 100}));
  EXPECT_EQ(plan.canvases[0].height, plan.items[2].y + 100);
  // The gap's block is background; none lies between the stitched pair.
  ASSERT_EQ(plan.canvases[0].background.size(), 1u);
  EXPECT_EQ(plan.canvases[0].background[0],
            (PlannedRect{0, plan.items[1].y + plan.items[1].height, 50, 7}));
}

}  // namespace
}  // namespace jx
