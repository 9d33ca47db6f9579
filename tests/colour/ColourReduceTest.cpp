#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Pictures.h"
#include "colour/cColourReduceDIB.h"
#include "colour/cPalette.h"
#include "platform/core/RuntimeError.h"

namespace jx {
namespace {

using test::Grey;
using test::PictureOf;
using test::Rgb;
using test::RowsOf;
using Rows = std::vector<std::vector<Rgb>>;
using Event = test::ProgressLog::Event;

std::unique_ptr<cPalette> PaletteOf(const std::vector<Rgb>& colours) {
  auto palette = std::make_unique<cPalette>();
  for (const Rgb& c : colours) {
    palette->Add(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                 static_cast<std::uint8_t>(c.blue));
  }
  return palette;
}

Rows BlackAndWhiteOf(const Rows& rows) {
  auto from = PictureOf(rows);
  cDIBSection to;
  EXPECT_TRUE(to.Create(from->Width(), from->Height()));
  cColourReduceDIB reducer;
  reducer.BlackAndWhite(*from, to);
  EXPECT_EQ(RowsOf(*from), RowsOf(to));
  return RowsOf(to);
}

Rows ApplyPaletteOf(const Rows& rows, const cPalette& palette, bool diffuse,
                    ColourLookup lookup = ColourLookup::kCached,
                    PixelOrder order = PixelOrder::kRowsWhereSame) {
  auto from = PictureOf(rows);
  cDIBSection to;
  EXPECT_TRUE(to.Create(from->Width(), from->Height()));
  cColourReduceDIB reducer;
  reducer.SetColourLookup(lookup);
  reducer.SetPixelOrder(order);
  reducer.ApplyPalette(*from, to, palette, diffuse);
  EXPECT_EQ(RowsOf(*from), RowsOf(to));
  return RowsOf(to);
}

TEST(GrayScale, WeightsTheComponentsAndRoundsHalvesToEven) {
  auto dib = PictureOf(
      {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 18, 194}, {0, 20, 160}, {255, 255, 255}}});
  cColourReduceDIB reducer;
  reducer.GrayScale(*dib);
  // 26.5 and 25.5 both go to the even 26.
  EXPECT_EQ(RowsOf(*dib), (Rows{{Grey(57), Grey(180), Grey(18), Grey(26), Grey(26), Grey(255)}}));
}

TEST(GrayScale, MatchesTheFloatingPointFormulaEverywhere) {
  std::mt19937 random(11);
  auto dib = test::RandomPicture(300, 200, random);
  const Rows before = RowsOf(*dib);
  cColourReduceDIB reducer;
  reducer.GrayScale(*dib);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const Rgb c = before[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const int grey = RoundHalfEven((222.0 * c.red + 707.0 * c.green + 71.0 * c.blue) / 1000.0);
      ASSERT_EQ(test::PixelAt(*dib, x, y), Grey(grey)) << x << ", " << y;
    }
  }
}

struct BwCase {
  const char* name;
  Rows in;
  Rows out;
};

void PrintTo(const BwCase& c, std::ostream* os) {
  *os << c.name;
}

class BlackAndWhiteCases : public ::testing::TestWithParam<BwCase> {};

TEST_P(BlackAndWhiteCases, GivesTheWorkedResult) {
  EXPECT_EQ(BlackAndWhiteOf(GetParam().in), GetParam().out);
}

const Rgb B{0, 0, 0};
const Rgb W{255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Worked, BlackAndWhiteCases,
    ::testing::Values(
        BwCase{"Threshold128Black129White", {{Grey(128)}, {Grey(129)}}, {{B}, {W}}},
        // Grey 128 black (error 128, 56 to the right), 184 white (error -57, -24 on), 104
        // black; the last column receives nothing.
        BwCase{"FourGreysOfOneRow", {{Grey(128), Grey(128), Grey(128), Grey(128)}}, {{B, W, B, B}}},
        // A black pixel of grey 16 passes nothing, one of grey 17 passes 7 x 17 / 16 = 7.
        BwCase{"Grey16PassesNothing", {{Grey(16), Grey(122), Grey(0)}}, {{B, B, B}}},
        BwCase{"Grey17PassesItsValue", {{Grey(17), Grey(122), Grey(0)}}, {{B, W, B}}},
        // -3 x 7 / 16 truncates to -1: 130 becomes 129 and stays white.
        BwCase{"SharesTruncateTowardZero",
               {{Grey(130), Grey(130), Grey(130), Grey(130)}},
               {{W, W, W, W}}},
        // Two pixels wide: a plain threshold, nothing passes right or down.
        BwCase{"TwoWideHasNoDiffusion",
               {{Grey(100), Grey(120)}, {Grey(120), Grey(120)}},
               {{B, B}, {B, B}}},
        BwCase{"OneWideHasNoDiffusion", {{Grey(128)}, {Grey(100)}, {Grey(129)}}, {{B}, {B}, {W}}},
        // 100 sends 43 right: 143 turns white and its error (-16) would pull the last
        // column's 130 to 123, but the last column receives nothing.
        BwCase{"LastColumnReceivesNothing", {{Grey(100), Grey(100), Grey(130)}}, {{B, W, W}}},
        // The middle column sends 5 x 128 / 16 = 40 down: 100 becomes 140.
        BwCase{"WeightFiveBelow",
               {{Grey(0), Grey(128), Grey(0)}, {Grey(0), Grey(100), Grey(0)}},
               {{B, B, B}, {B, W, B}}},
        // The first column sends 7 x 32 / 16 = 14 right (staying black without error) and
        // 1 x 32 / 16 = 2 down and to the right: 127 becomes 129.
        BwCase{"WeightOneBelowRight",
               {{Grey(32), Grey(0), Grey(0), Grey(0)}, {Grey(0), Grey(127), Grey(0), Grey(0)}},
               {{B, B, B, B}, {B, W, B, B}}},
        // The third column sends 3 x 112 / 16 = 21 down-left to the second, which was done.
        BwCase{"WeightThreeBelowLeftComesTooLate",
               {{Grey(0), Grey(0), Grey(112), Grey(0)}, {Grey(0), Grey(120), Grey(0), Grey(0)}},
               {{B, B, B, B}, {B, B, B, B}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(BlackAndWhite, RaisesGreyThenItsOwnNotifications) {
  auto from =
      PictureOf({{Grey(1), Grey(2), Grey(3), Grey(4)}, {Grey(5), Grey(6), Grey(7), Grey(8)}});
  cDIBSection to;
  ASSERT_TRUE(to.Create(4, 2));
  cColourReduceDIB reducer;
  test::ProgressLog log;
  reducer.AddObserver(log);
  reducer.BlackAndWhite(*from, to);
  const std::vector<Event> scan{{'I', 9}, {'P', 0}, {'P', 3}, {'P', 6}, {'P', 9}, {'C', 0}};
  std::vector<Event> expected = scan;
  expected.insert(expected.end(), scan.begin(), scan.end());
  EXPECT_EQ(log.events, expected);
}

struct PaletteCase {
  const char* name;
  Rows in;
  Rows out;
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
  *os << c.name;
}

// Entry 1 (100, 100, 100) and entry 2 (110, 100, 100): red 105 is a tie that entry 1 wins,
// red 106 goes to entry 2.
const Rgb A{100, 100, 100};
const Rgb A2{110, 100, 100};

class ApplyPaletteDiffusion : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(ApplyPaletteDiffusion, GivesTheWorkedResult) {
  auto palette = PaletteOf({A, A2});
  EXPECT_EQ(ApplyPaletteOf(GetParam().in, *palette, true), GetParam().out);
  EXPECT_EQ(ApplyPaletteOf(GetParam().in, *palette, true, ColourLookup::kPlainScan),
            GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, ApplyPaletteDiffusion,
    ::testing::Values(
        PaletteCase{"ExactMatchPassesNothing", {{A, {105, 100, 100}, A}}, {{A, A, A}}},
        // Errors adding up to 3 pass nothing; 4 passes 7 x 4 / 16 = 1 to the right.
        PaletteCase{
            "ErrorSumThreePassesNothing", {{{103, 100, 100}, {105, 100, 100}, A}}, {{A, A, A}}},
        PaletteCase{"ErrorSumFourPasses", {{{104, 100, 100}, {105, 100, 100}, A}}, {{A, A2, A}}},
        PaletteCase{
            "ErrorsSpreadOverComponents", {{{102, 101, 101}, {105, 100, 100}, A}}, {{A, A, A}}},
        // Errors (-3, -1, -1) pass 7 x -3 / 16 = -1 and 7 x -1 / 16 = 0 (truncated, not
        // rounded down): 107 becomes 106, still entry 2's.
        PaletteCase{
            "SharesTruncateTowardZero", {{{107, 99, 99}, {107, 100, 100}, A}}, {{A2, A2, A}}},
        // Error 5 passes 4 x 5 / 16 = 1 straight down from an inner column (105 becomes 106).
        PaletteCase{"WeightFourBelow",
                    {{A, {105, 100, 100}, A, A}, {A, {105, 100, 100}, A, A}},
                    {{A, A, A, A}, {A, A2, A, A}}},
        // Error 4 would pass 1 to the right and 1 down; two pixels wide, nothing passes.
        PaletteCase{"TwoWideIsPlainNearest",
                    {{{104, 100, 100}, {105, 100, 100}}, {{105, 100, 100}, {106, 100, 100}}},
                    {{A, A}, {A, A2}}},
        PaletteCase{"OneWideIsPlainNearest", {{{104, 100, 100}}, {{105, 100, 100}}}, {{A}, {A}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(ApplyPalette, WithoutDiffusionEveryPixelTakesItsNearestEntry) {
  std::mt19937 random(3);
  auto palette = std::make_unique<cPalette>();
  palette->Create16Colour();
  auto from = test::RandomPicture(37, 23, random);
  const Rows before = RowsOf(*from);
  const Rows after = ApplyPaletteOf(before, *palette, false);
  for (std::size_t y = 0; y < before.size(); ++y) {
    for (std::size_t x = 0; x < before[y].size(); ++x) {
      const Rgb c = before[y][x];
      const std::int32_t i = palette->ClosestIndex(c.red, c.green, c.blue);
      ASSERT_EQ(after[y][x], (Rgb{palette->Red(i), palette->Green(i), palette->Blue(i)}));
    }
  }
}

TEST(ApplyPalette, CachedLookupGivesThePlainScansResult) {
  // Diffusion makes every lookup depend on the ones before, so any difference shows.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> component(0, 255);
  std::vector<std::unique_ptr<cPalette>> palettes;
  palettes.push_back(std::make_unique<cPalette>());
  palettes.back()->Create16Colour();
  palettes.push_back(std::make_unique<cPalette>());
  palettes.back()->CreateHalfTone();
  for (int size : {1, 3, 40, 300}) {
    std::vector<Rgb> colours;
    for (int i = 0; i < size; ++i) {
      // Coarse values make ties and repeated entries common.
      colours.push_back(
          {component(random) / 32 * 32, component(random) / 32 * 32, component(random)});
    }
    palettes.push_back(PaletteOf(colours));
  }
  for (const auto& palette : palettes) {
    for (bool diffuse : {false, true}) {
      const Rows rows = RowsOf(*test::RandomPicture(61, 17, random));
      EXPECT_EQ(ApplyPaletteOf(rows, *palette, diffuse),
                ApplyPaletteOf(rows, *palette, diffuse, ColourLookup::kPlainScan))
          << palette->Count() << " entries, diffusion " << diffuse;
    }
  }
}

TEST(ApplyPalette, RowOrderGivesTheColumnOrdersPictures) {
  // Large errors clamp often, and a sum clamped twice depends on the order of its shares.
  std::mt19937 random(13);
  std::uniform_int_distribution<int> extreme(0, 3);
  const int levels[] = {0, 5, 250, 255};
  cPalette sixteen;
  sixteen.Create16Colour();
  auto grey = PaletteOf({{128, 128, 128}, {60, 60, 60}});
  for (const cPalette* palette : {&sixteen, grey.get()}) {
    for (auto [width, height] : {std::pair{1, 5}, {2, 3}, {3, 3}, {5, 1}, {23, 11}}) {
      auto from = test::RandomPicture(width, height, random);
      for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
          test::SetPixel(
              *from, x, y,
              Rgb{levels[extreme(random)], levels[extreme(random)], levels[extreme(random)]});
        }
      }
      const Rows rows = RowsOf(*from);
      for (bool diffuse : {false, true}) {
        EXPECT_EQ(
            ApplyPaletteOf(rows, *palette, diffuse),
            ApplyPaletteOf(rows, *palette, diffuse, ColourLookup::kCached, PixelOrder::kColumns))
            << width << " x " << height << ", diffusion " << diffuse;
      }
    }
  }
}

TEST(ApplyPalette, NotifiesEachColumnWhenItIsDone) {
  for (PixelOrder order : {PixelOrder::kRowsWhereSame, PixelOrder::kColumns}) {
    auto palette = PaletteOf({A});
    auto from = PictureOf({{A, A, A}, {A, A, A}});
    cDIBSection to;
    ASSERT_TRUE(to.Create(3, 2));
    cColourReduceDIB reducer;
    reducer.SetPixelOrder(order);
    test::ProgressLog log;
    reducer.AddObserver(log);
    reducer.ApplyPalette(*from, to, *palette, true);
    EXPECT_EQ(log.events, (std::vector<Event>{{'I', 6}, {'P', 0}, {'P', 3}, {'P', 6}, {'C', 0}}));
  }
}

TEST(ApplyPalette, AnEmptyPaletteFailsOnTheFirstPixelWithoutCopying) {
  for (ColourLookup lookup : {ColourLookup::kCached, ColourLookup::kPlainScan}) {
    auto from = PictureOf({{{1, 2, 3}, {4, 5, 6}}});
    cDIBSection to;
    ASSERT_TRUE(to.Create(2, 1));
    cPalette empty;
    cColourReduceDIB reducer;
    reducer.SetColourLookup(lookup);
    test::ProgressLog log;
    reducer.AddObserver(log);
    try {
      reducer.ApplyPalette(*from, to, empty, true);
      FAIL() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kSubscriptOutOfRange);
    }
    EXPECT_EQ(RowsOf(*from), (Rows{{{1, 2, 3}, {4, 5, 6}}}));
    EXPECT_EQ(RowsOf(to), (Rows{{B, B}}));
    EXPECT_EQ(log.events, (std::vector<Event>{{'I', 3}}));
  }
}

TEST(ApplyPalette, AColourAtDistance765FromEveryEntryFailsThere) {
  // Black is 765 from white. Column by column, the pixels before it are done and the ones
  // after it untouched; nothing is copied back.
  auto white = PaletteOf({W, W});
  const Rgb G{120, 120, 120};
  auto from = PictureOf({{G, G, G}, {G, B, G}});
  cDIBSection to;
  ASSERT_TRUE(to.Create(3, 2));
  cColourReduceDIB reducer;
  try {
    reducer.ApplyPalette(*from, to, *white, true);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kSubscriptOutOfRange);
  }
  EXPECT_EQ(RowsOf(to), (Rows{{W, W, B}, {W, B, B}}));
  // Each grey pixel sent 7 x -135 / 16 = -59 to its right (the first row's middle became 61;
  // the black one stayed 0, clamped); nothing reached the last column.
  EXPECT_EQ(RowsOf(*from), (Rows{{G, Grey(61), G}, {G, B, G}}));
}

TEST(ApplyPalette, NoPaletteAtAllIsRefused) {
  auto from = PictureOf({{{1, 2, 3}}});
  cDIBSection to;
  ASSERT_TRUE(to.Create(1, 1));
  cColourReduceDIB reducer;
  test::ProgressLog log;
  reducer.AddObserver(log);
  try {
    reducer.ApplyPalette(*from, to, nullptr, true);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall);
    EXPECT_EQ(e.Description(), "There is no palette to apply");
  }
  EXPECT_TRUE(log.events.empty());
}

TEST(ColourReduce, PicturesWithoutPixelsOrOfDifferentSizesAreRefused) {
  cColourReduceDIB reducer;
  auto palette = PaletteOf({A});
  cDIBSection empty;
  auto small = PictureOf({{A, A}});
  auto large = PictureOf({{A, A, A}});
  cDIBSection released;
  ASSERT_TRUE(released.Create(2, 1));
  released.ClearUp();

  EXPECT_THROW(reducer.GrayScale(empty), RuntimeError);
  EXPECT_THROW(reducer.GrayScale(released), RuntimeError);
  EXPECT_THROW(reducer.BlackAndWhite(*small, *large), RuntimeError);
  EXPECT_THROW(reducer.BlackAndWhite(*small, released), RuntimeError);
  EXPECT_THROW(reducer.ApplyPalette(*large, *small, *palette, true), RuntimeError);
  EXPECT_THROW(reducer.ApplyPalette(released, *small, *palette, true), RuntimeError);
  // Nothing changed on the way.
  EXPECT_EQ(RowsOf(*small), (Rows{{A, A}}));
  EXPECT_EQ(RowsOf(*large), (Rows{{A, A, A}}));
}

}  // namespace
}  // namespace jx
