#include <gtest/gtest.h>

#include <random>

#include "colour/PaletteLookup.h"
#include "colour/cPalette.h"

namespace jx {
namespace {

// Every colour of the sample gets exactly the plain scan's index, asked twice (the second
// answer comes from what the first remembered).
void ExpectSameAsPlainScan(const cPalette& palette, std::mt19937& random, int samples) {
  PaletteLookup lookup(palette);
  std::uniform_int_distribution<int> component(0, 255);
  std::vector<std::array<int, 3>> colours;
  for (int i = 0; i < samples; ++i)
    colours.push_back({component(random), component(random), component(random)});
  // The corners and edges of the cube, where the cells end.
  for (int r : {0, 7, 8, 255}) {
    for (int g : {0, 128, 255}) {
      for (int b : {0, 1, 254, 255}) colours.push_back({r, g, b});
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : colours) {
      ASSERT_EQ(lookup.ClosestIndex(c[0], c[1], c[2]), palette.ClosestIndex(c[0], c[1], c[2]))
          << palette.Count() << " entries; colour " << c[0] << ", " << c[1] << ", " << c[2];
    }
  }
}

TEST(PaletteLookup, GivesThePlainScansIndexForEveryKindOfPalette) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> component(0, 255);
  cPalette sixteen;
  sixteen.Create16Colour();
  ExpectSameAsPlainScan(sixteen, random, 20000);
  cPalette cube;
  cube.CreateHalfTone();  // 131 repeated blacks after the cube
  ExpectSameAsPlainScan(cube, random, 20000);
  for (int size : {1, 2, 9, 236, 1000}) {
    cPalette palette;
    for (int i = 0; i < size; ++i) {
      // Coarse values: many ties and repeated entries.
      palette.Add(static_cast<std::uint8_t>(component(random) / 16 * 16),
                  static_cast<std::uint8_t>(component(random) / 64 * 64),
                  static_cast<std::uint8_t>(component(random)));
    }
    ExpectSameAsPlainScan(palette, random, 20000);
  }
  // Entries crowded in one corner: far colours have many candidates.
  cPalette crowded;
  for (int i = 0; i < 50; ++i)
    crowded.Add(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i % 7), 3);
  ExpectSameAsPlainScan(crowded, random, 20000);
}

TEST(PaletteLookup, NoEntryWithinReachGivesZero) {
  cPalette empty;
  EXPECT_EQ(PaletteLookup(empty).ClosestIndex(10, 20, 30), 0);
  cPalette white;
  white.Add(255, 255, 255);
  PaletteLookup lookup(white);
  EXPECT_EQ(lookup.ClosestIndex(0, 0, 0), 0);  // distance 765 never qualifies
  EXPECT_EQ(lookup.ClosestIndex(0, 0, 0), 0);
  EXPECT_EQ(lookup.ClosestIndex(0, 0, 1), 1);
}

TEST(PaletteLookup, LongPalettesMatch) {
  // 70,000 entries, many of them in every cell.
  std::mt19937 random(29);
  std::uniform_int_distribution<int> component(0, 255);
  cPalette palette;
  for (int i = 0; i < 70000; ++i) {
    palette.Add(static_cast<std::uint8_t>(component(random)),
                static_cast<std::uint8_t>(component(random)),
                static_cast<std::uint8_t>(component(random)));
  }
  ExpectSameAsPlainScan(palette, random, 300);
}

}  // namespace
}  // namespace jx
