#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Pictures.h"
#include "colour/ColourTree.h"
#include "colour/ReduceFailureHandler.h"
#include "colour/cPalette.h"
#include "platform/core/RuntimeError.h"

namespace jx {
namespace {

using test::PictureOf;
using test::Rgb;

std::vector<Rgb> EntriesOf(const cPalette& palette) {
  std::vector<Rgb> entries;
  for (std::int32_t i = 1; i <= palette.Count(); ++i) {
    entries.push_back(Rgb{palette.Red(i), palette.Green(i), palette.Blue(i)});
  }
  return entries;
}

std::vector<Rgb> OptimalOf(const std::vector<std::vector<Rgb>>& rows, std::int32_t palSize,
                           int levels) {
  auto dib = PictureOf(rows);
  cPalette palette;
  palette.CreateOptimal(*dib, palSize, levels);
  return EntriesOf(palette);
}

// Counts the questions and gives a fixed answer; restores the previous handler when it goes.
class HandlerScope {
 public:
  explicit HandlerScope(bool answer) {
    previous_ = SetReduceFailureHandler([this, answer](const std::string& message) {
      messages.push_back(message);
      return answer;
    });
  }
  ~HandlerScope() { SetReduceFailureHandler(previous_); }
  std::vector<std::string> messages;

 private:
  ReduceFailureHandler previous_;
};

TEST(OptimalPalette, OneColourGivesOneEntryOfThatColour) {
  const Rgb c{12, 200, 77};
  EXPECT_EQ(OptimalOf({{c, c, c}, {c, c, c}}, 236, 6), std::vector<Rgb>{c});
}

struct BoxCase {
  const char* name;
  std::vector<Rgb> pixels;
  int levels;
  std::vector<Rgb> expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

class OptimalPaletteBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(OptimalPaletteBoxes, ShareALeafOrNot) {
  const BoxCase& c = GetParam();
  EXPECT_EQ(OptimalOf({c.pixels}, 236, c.levels), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Middles, OptimalPaletteBoxes,
    ::testing::Values(
        // Red 9 to 12 share a box at depth 6; the mean 10.5 goes to the even 10.
        BoxCase{"NeighboursShareADepth6Leaf", {{10, 20, 30}, {11, 20, 30}}, 6, {{10, 20, 30}}},
        // The root's middle is 128: 128 belongs to the lower half, 129 to the upper.
        BoxCase{"Root128And129Split", {{128, 0, 0}, {129, 0, 0}}, 1, {{128, 0, 0}, {129, 0, 0}}},
        BoxCase{"Root127And128Share", {{127, 0, 0}, {128, 0, 0}}, 1, {{128, 0, 0}}},
        // One level down the upper middle is 191.5, rounded to the even 192.
        BoxCase{"Depth2Middle192", {{192, 0, 0}, {193, 0, 0}}, 2, {{192, 0, 0}, {193, 0, 0}}},
        BoxCase{"Depth2Middle64", {{64, 0, 0}, {65, 0, 0}}, 2, {{64, 0, 0}, {65, 0, 0}}},
        // Green and blue boxes follow the same middles.
        BoxCase{"GreenAndBlueSplitAt128",
                {{0, 128, 128}, {0, 129, 128}, {0, 128, 129}},
                1,
                {{0, 128, 128}, {0, 129, 128}, {0, 128, 129}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(OptimalPalette, NodesFreedByMergesAreReusedLastFreedFirst) {
  // Two levels, at most four entries. Worked by hand:
  //  r=0, 100    node 2 (depth 1, lower red half) with leaves 3 and 4
  //  r=200, 150  node 5 (upper red half) with leaves 6 and 7
  //  g=200       node 8 with leaf 9: five leaves, so node 8 (top of the depth-1 stack) takes
  //              leaf 9, then node 5 takes 7 and 6; freed: 6, 7, 9 (6 first to be reused)
  //  b=200       takes nodes 6 and 7: five leaves, so node 6 takes 7 and node 2 takes 3 and 4
  // Leaves in node order: 2 (mean 50), 5 (mean 175), 6 (blue), 8 (green).
  auto dib =
      PictureOf({{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {150, 0, 0}, {0, 200, 0}, {0, 0, 200}}});
  cPalette palette;
  palette.CreateOptimal(*dib, 4, 2);
  EXPECT_EQ(EntriesOf(palette),
            (std::vector<Rgb>{{50, 0, 0}, {175, 0, 0}, {0, 0, 200}, {0, 200, 0}}));

  const ColourTree* tree = palette.Tree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->NodeCount, 5);
  EXPECT_EQ(tree->LeafCount, 4);
  std::vector<std::int32_t> freed;
  for (std::int32_t n = tree->FreeNodes; n != 0; n = tree->Node(n).NextNode) freed.push_back(n);
  EXPECT_EQ(freed, (std::vector<std::int32_t>{4, 3, 7, 9}));
  EXPECT_EQ(tree->Node(1).Child, (std::array<std::int32_t, 8>{2, 5, 8, 0, 6, 0, 0, 0}));
  EXPECT_EQ(tree->Capacity(), 50);
}

TEST(OptimalPalette, TheStoreGrowsByATenthRoundedToEven) {
  // Eight colours in different root boxes at eight levels need 1 + 8 x 8 nodes: the store
  // grows from 50 to 56 (51 x 1.1), 63 (62.7) and 70 (70.4).
  std::vector<Rgb> corners;
  for (int k = 0; k < 8; ++k)
    corners.push_back({k & 1 ? 255 : 0, k & 2 ? 255 : 0, k & 4 ? 255 : 0});
  auto dib = PictureOf({corners});
  cPalette palette;
  palette.CreateOptimal(*dib, 236, 8);
  EXPECT_EQ(EntriesOf(palette), corners);
  EXPECT_EQ(palette.Tree()->NodeCount, 65);
  EXPECT_EQ(palette.Tree()->Capacity(), 70);
}

TEST(OptimalPalette, NeverMoreEntriesThanAskedAndOnePerOccupiedLeaf) {
  std::mt19937 random(7);
  auto dib = test::RandomPicture(160, 120, random);
  for (std::int32_t palSize : {8, 16, 236}) {
    cPalette palette;
    palette.CreateOptimal(*dib, palSize, 6);
    EXPECT_LE(palette.Count(), palSize);
    EXPECT_GE(palette.Count(), palSize - 7);  // a merge removes at most seven leaves
    EXPECT_EQ(palette.Count(), palette.Tree()->LeafCount);
    // Every pixel counted once.
    std::int64_t pixels = 0;
    for (const ColourNode& node : palette.Tree()->Nodes) {
      if (node.IsLeaf) pixels += node.PixelCount;
    }
    EXPECT_EQ(pixels, 160 * 120);
  }

  // Fewer colours than entries: one entry per colour, in the order their leaves were made.
  const std::vector<Rgb> few{{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {120, 120, 120}};
  EXPECT_EQ(OptimalOf({few, few}, 236, 6), few);
}

TEST(OptimalPalette, RowOrderCanChangeThePalette) {
  // Merging happens as the pixels come: the same pixels in another row order can merge
  // different boxes.
  const std::vector<Rgb> a{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}};
  const std::vector<Rgb> b{{150, 0, 0}, {0, 200, 0}, {0, 0, 200}};
  EXPECT_NE(OptimalOf({a, b}, 4, 2), OptimalOf({b, a}, 4, 2));
}

TEST(OptimalPalette, RaisesProgressPerRowThenPerLeaf) {
  auto dib = PictureOf(std::vector<std::vector<Rgb>>(100, std::vector<Rgb>{{1, 2, 3}}));
  cPalette palette;
  test::ProgressLog log;
  palette.AddObserver(log);
  palette.CreateOptimal(*dib, 236, 6);
  ASSERT_EQ(log.events.size(), 1u + 100u + 1u + 1u);
  EXPECT_EQ(log.events.front(), (test::ProgressLog::Event{'I', 335}));
  for (int y = 0; y < 100; ++y) {
    EXPECT_EQ(log.events[static_cast<std::size_t>(1 + y)], (test::ProgressLog::Event{'P', y}));
  }
  // One colour: nodes 1 to 6 lead down to the leaf, node 7.
  EXPECT_EQ(log.events[101], (test::ProgressLog::Event{'P', 7}));
  EXPECT_EQ(log.events.back().kind, 'C');
}

TEST(OptimalPalette, TooFewEntriesAsksTheHandlerAfterEveryPixel) {
  // Two entries, two levels: after the first three pixels the two root boxes hold merged
  // leaves; a third root box cannot be merged away, so the question comes after that pixel
  // and after the next one, which only adds to an existing leaf.
  auto dib = PictureOf({{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {255, 255, 255}, {0, 0, 0}}});
  HandlerScope yes(true);
  cPalette palette;
  palette.CreateOptimal(*dib, 2, 2);
  EXPECT_EQ(yes.messages,
            (std::vector<std::string>{"Error in reducing nodes", "Error in reducing nodes"}));
  EXPECT_EQ(EntriesOf(palette), (std::vector<Rgb>{{33, 0, 0}, {255, 255, 255}, {200, 0, 0}}));
}

TEST(OptimalPalette, WithoutAHandlerTheBuildGoesOn) {
  auto dib = PictureOf({{{0, 0, 0}, {200, 0, 0}, {0, 200, 0}}});
  cPalette palette;
  palette.CreateOptimal(*dib, 1, 1);
  EXPECT_EQ(palette.Count(), 3);
}

TEST(OptimalPaletteDeathTest, AnsweringNoEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dib = PictureOf({{{0, 0, 0}, {200, 0, 0}}});
  EXPECT_EXIT(
      {
        HandlerScope no(false);
        cPalette palette;
        palette.CreateOptimal(*dib, 1, 1);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(OptimalPalette, LevelsOutsideOneToEightAreRefused) {
  auto dib = PictureOf({{{1, 2, 3}}});
  for (int levels : {0, 9, -1}) {
    cPalette palette;
    palette.Create16Colour();
    try {
      palette.CreateOptimal(*dib, 236, levels);
      ADD_FAILURE() << "levels " << levels << " accepted";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidCall);
    }
    EXPECT_EQ(palette.Count(), 16);
  }
}

TEST(OptimalPalette, SumsPastThirtyTwoBitsRaiseOverflowAndKeepThePalette) {
  // 8,424,000 white pixels in one leaf: the red sum passes 2,147,483,647.
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(4000, 2106));
  std::memset(dib.DIBSectionBitsPtr(), 255, dib.Header().biSizeImage);
  cPalette palette;
  palette.Create16Colour();
  try {
    palette.CreateOptimal(dib, 236, 6);
    FAIL() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kOverflow);
  }
  cPalette sixteen;
  sixteen.Create16Colour();
  EXPECT_EQ(EntriesOf(palette), EntriesOf(sixteen));
}

TEST(OptimalPalette, AnEmptyPictureGivesAnEmptyPalette) {
  cDIBSection never;
  cPalette palette;
  palette.Create16Colour();
  palette.CreateOptimal(never, 236, 6);
  EXPECT_EQ(palette.Count(), 0);

  // A released picture still reports its size but has no pixels: refused.
  cDIBSection released;
  ASSERT_TRUE(released.Create(3, 3));
  released.ClearUp();
  palette.Create16Colour();
  EXPECT_THROW(palette.CreateOptimal(released, 236, 6), RuntimeError);
  EXPECT_EQ(palette.Count(), 16);
}

}  // namespace
}  // namespace jx
