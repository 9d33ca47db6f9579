/*
 * Checks the fast colour matcher against NearestEntry, the plain scan that serves as the
 * reference. Fixed tables are compared over a dense grid of colours, a random table over a row of
 * random pixels, and small tables pin down ties and the distance limit. The two differ where no
 * entry qualifies: the scan gives -1 and the matcher 0.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/surface/NearestColour.h"

namespace jx::platform {
namespace {

std::vector<RgbQuad> SixteenColours() {
  const int rgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<RgbQuad> t;
  for (const auto& c : rgb) {
    // The list above is written red, green, blue, while RgbQuad starts with blue, so the order is
    // reversed here.
    t.push_back(RgbQuad{static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]),
                        static_cast<std::uint8_t>(c[0]), 0});
  }
  return t;
}

// Red varies fastest, so the level positions give index 25b + 5g + r, filling 125 entries. The 131
// black ones left over repeat entry 0 and must lose to it.
std::vector<RgbQuad> Cube() {
  const int levels[5] = {0, 64, 128, 192, 255};
  std::vector<RgbQuad> t(256);  // the entries after the cube stay black
  std::size_t i = 0;
  for (int b : levels)
    for (int g : levels)
      for (int r : levels)
        t[i++] = RgbQuad{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                         static_cast<std::uint8_t>(r), 0};
  return t;
}

// Every value near a decision boundary of either fixed table, and a dense spread between.
std::vector<int> DenseChannel() {
  std::vector<int> v;
  for (int x = 0; x < 256; x += 5) v.push_back(x);
  // These surround midpoints between table levels, such as 32 between 0 and 64, 96 between 64 and
  // 128, or 160 between 128 and 192. With the 52 spread values they make 75 a channel, or 421,875
  // colours a table.
  for (int edge : {31,  32,  33,  63,  64,  65,  95,  96,  97,  127, 128, 129,
                   159, 160, 161, 191, 192, 193, 223, 224, 225, 254, 255}) {
    v.push_back(edge);
  }
  return v;
}

void ExpectMatcherAgreesWithScan(const std::vector<RgbQuad>& table) {
  NearestColourMatcher matcher(table);
  const auto values = DenseChannel();
  for (int r : values)
    for (int g : values)
      for (int b : values) {
        // Raises the scan's -1 to 0, the index the matcher gives when no entry qualifies.
        const int expected = std::max(0, NearestEntry(table, r, g, b));
        // The assertion leaves this helper at the first mismatch, which avoids a flood of
        // messages; the caller still goes on to its next table.
        ASSERT_EQ(matcher.Match(r, g, b), expected) << r << "," << g << "," << b;
      }
}

TEST(NearestColourMatcher, AgreesWithTheScanForTheFixedTables) {
  ExpectMatcherAgreesWithScan(SixteenColours());
  ExpectMatcherAgreesWithScan(Cube());
  ExpectMatcherAgreesWithScan({RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
}

TEST(NearestColourMatcher, AgreesWithTheScanForAnyTable) {
  // The fixed seed gives the same table and pixels on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<RgbQuad> table(37);
  for (auto& q : table) {
    q = RgbQuad{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                static_cast<std::uint8_t>(rng()), 0};
  }
  table[20] = table[3];  // a duplicate never wins over its first occurrence
  NearestColourMatcher matcher(table);
  std::vector<std::uint8_t> row(3 * 5000), indices(5000);
  for (auto& b : row) b = static_cast<std::uint8_t>(rng());
  matcher.MatchRow(row.data(), 5000, indices.data());
  for (int x = 0; x < 5000; ++x) {
    // The row holds blue, green, red, so the channels are passed to the scan in reverse.
    EXPECT_EQ(indices[x], NearestEntry(table, row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
}

TEST(NearestEntry, TiesGoToTheLowestIndexAndDistance765NeverQualifies) {
  const std::vector<RgbQuad> twoGreys{RgbQuad{90, 90, 90, 0}, RgbQuad{110, 110, 110, 0}};
  // Distances are sums of absolute channel differences: both greys are 30 away, and index 0 wins.
  EXPECT_EQ(NearestEntry(twoGreys, 100, 100, 100), 0);
  // White to black is 3 * 255 = 765, the largest possible distance, and it does not count as a
  // match.
  EXPECT_EQ(NearestEntry(std::vector<RgbQuad>{RgbQuad{0, 0, 0, 0}}, 255, 255, 255), -1);
  EXPECT_EQ(NearestEntry({}, 1, 2, 3), -1);
  // An only-black table cannot hold white: the block copy writes index 0 for it.
  NearestColourMatcher matcher(
      std::vector<RgbQuad>{RgbQuad{0, 0, 0, 0}, RgbQuad{0, 0, 0, 0}, RgbQuad{0, 0, 0, 0}});
  EXPECT_EQ(matcher.Match(255, 255, 255), 0);
}

TEST(NearestColourMatcher, BlackAndWhiteSplitsAtHalfTheRange) {
  NearestColourMatcher matcher(
      std::vector<RgbQuad>{RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
  // Distance to black is the channel sum and to white 765 less that sum. As 765 is odd they cannot
  // be equal: 382 against 383 here, and the reverse on the next line.
  EXPECT_EQ(matcher.Match(128, 127, 127), 0);  // sum 382: black keeps the tie-free lower half
  EXPECT_EQ(matcher.Match(128, 128, 127), 1);  // sum 383
}

}  // namespace
}  // namespace jx::platform
