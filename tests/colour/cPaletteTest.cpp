/*
 * Pins down the palette's numbering, its fixed colour sets and the rule for choosing the nearest
 * entry. Entries count from 1, and ClosestIndex returns 0 when none qualifies. The last test holds
 * the platform's separate matcher to the same choices, so a change to distance or tie handling in
 * one must be made in both.
 */
#include <gtest/gtest.h>

#include "colour/cPalette.h"
#include "platform/core/RuntimeError.h"
#include "platform/surface/NearestColour.h"

namespace jx {
namespace {

TEST(cPalette, ClosestIndexCases) {
  cPalette empty;
  EXPECT_EQ(empty.ClosestIndex(1, 2, 3), 0);

  cPalette cube;
  cube.CreateHalfTone();
  EXPECT_EQ(cube.ClosestIndex(0, 0, 0), 1);  // the black entries after the cube lose the tie

  cPalette black;
  black.Add(0, 0, 0);
  EXPECT_EQ(black.ClosestIndex(255, 255, 255), 0);  // distance 765 never qualifies

  cPalette sixteen;
  sixteen.Create16Colour();
  EXPECT_EQ(sixteen.ClosestIndex(100, 100, 100), 9);

  cPalette tie;
  // Both entries are 3 * 10 = 30 away, so the earlier one wins; the exact match added later is at
  // 0 and beats them.
  tie.Add(90, 90, 90);
  tie.Add(110, 110, 110);
  EXPECT_EQ(tie.ClosestIndex(100, 100, 100), 1);
  tie.Add(100, 100, 100);
  EXPECT_EQ(tie.ClosestIndex(100, 100, 100), 3);  // exact match
}

TEST(cPalette, FixedPalettes) {
  cPalette p;
  p.Create16Colour();
  ASSERT_EQ(p.Count(), 16);
  EXPECT_EQ(p.Red(8), 192);
  EXPECT_EQ(p.Red(9), 128);
  EXPECT_EQ(p.Blue(13), 255);
  p.Add(1, 2, 3);
  EXPECT_EQ(p.Count(), 17);
  EXPECT_EQ(p.Green(17), 2);
  EXPECT_EQ(p.Red(16), 255);

  // Filling replaces the 17 entries already there; appending would give 273.
  p.CreateHalfTone();
  ASSERT_EQ(p.Count(), 256);
  // Each row is index, red, green, blue. Red varies fastest with five levels per component, so
  // green first steps at 1 + 5 = 6, blue at 1 + 25 = 26, and the cube ends at 125.
  const int expected[][4] = {{1, 0, 0, 0},   {2, 64, 0, 0},        {6, 0, 64, 0},
                             {26, 0, 0, 64}, {125, 255, 255, 255}, {126, 0, 0, 0}};
  for (const auto& e : expected) {
    EXPECT_EQ(p.Red(e[0]), e[1]) << e[0];
    EXPECT_EQ(p.Green(e[0]), e[2]) << e[0];
    EXPECT_EQ(p.Blue(e[0]), e[3]) << e[0];
  }
  p.Clear();
  EXPECT_EQ(p.Count(), 0);
}

TEST(cPalette, IndexOutsideTheEntriesRaises9) {
  cPalette p;
  p.Create16Colour();
  // Zero and 17 lie just outside the valid range of 1 to 16.
  for (int i : {0, 17, -1}) {
    try {
      p.Red(i);
      FAIL() << i;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kSubscriptOutOfRange);
    }
  }
}

// The block copy's matching must give what ClosestIndex gives, so colours match the same
// everywhere.
TEST(cPalette, BlockCopyMatchingAgreesWithClosestIndex) {
  for (int which = 0; which < 2; ++which) {
    cPalette p;
    which == 0 ? p.Create16Colour() : p.CreateHalfTone();
    std::vector<platform::RgbQuad> table;
    // The table starts at 0 and takes blue first, hence the swapped order here and the + 1 on
    // Match below.
    for (int i = 1; i <= p.Count(); ++i) table.push_back({p.Blue(i), p.Green(i), p.Red(i), 0});
    platform::NearestColourMatcher matcher(table);
    for (int r = 0; r < 256; r += 3)
      for (int g = 1; g < 256; g += 5)
        for (int b = 2; b < 256; b += 7) {
          ASSERT_EQ(matcher.Match(r, g, b) + 1, p.ClosestIndex(r, g, b))
              << r << "," << g << "," << b;
        }
  }
}

}  // namespace
}  // namespace jx
