/*
 * Checks what saving a picture with a colour reduction leaves in three places: the caller's
 * picture, the caller's palette and the written bitmap. Save changes the picture it is given, so
 * each expected result comes from a copy or from rows taken beforehand. ReadPaletteFile then
 * unpacks the file for comparison. Palette entries count from 1 and file indices from 0, which is
 * why the comparisons add or subtract 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "BitmapSaver.h"
#include "Pictures.h"
#include "TempDir.h"
#include "colour/cColourReduceDIB.h"
#include "colour/cPalette.h"
#include "platform/core/RuntimeError.h"

namespace jx {
namespace {

using test::PixelAt;
using test::Rgb;
using test::RowsOf;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 54, 4, 0, 0 gives 54 + 4 * 256 = 1078. The top byte is widened
// to unsigned before the shift, since 128 or more shifted by 24 does not fit an int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A written palette bitmap: its colour table and the table index of each pixel.
struct PaletteFile {
  std::vector<Rgb> table;
  std::vector<std::vector<int>> indices;  // [buffer row][x]
};

// Width, height and depth come from the caller, not from the file's header, so a wrong argument
// shows up as a size mismatch or wrong indices.
PaletteFile ReadPaletteFile(const std::string& path, int width, int height, int bits) {
  const auto bytes = ReadAll(path);
  PaletteFile file;
  const std::uint32_t offBits = U32(bytes, 10);
  // The table fills the space between the 54 bytes of headers and the pixels, four bytes an entry
  // in the order blue, green, red, unused. Sixteen entries put the pixels at 54 + 64 = 118.
  for (std::size_t at = 54; at < offBits; at += 4)
    file.table.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});
  // Rows are padded to whole groups of four bytes: 21 pixels at 4 bits are 84 bits, (84 + 31) / 32
  // = 3 groups, so 12 bytes.
  const std::size_t row = static_cast<std::size_t>((width * bits + 31) / 32 * 4);
  EXPECT_EQ(bytes.size(), offBits + row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::vector<int> line;
    for (int x = 0; x < width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x * bits);
      const std::uint8_t byte = bytes[offBits + static_cast<std::size_t>(y) * row + bit / 8];
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4 and needs a
      // shift of 8 - 4 - 4 = 0, the low half of the byte.
      const int shift = 8 - bits - static_cast<int>(bit % 8);
      line.push_back((byte >> shift) & ((1 << bits) - 1));
    }
    file.indices.push_back(line);
  }
  return file;
}

Rgb EntryOf(const cPalette& p, std::int32_t i) {
  return {p.Red(i), p.Green(i), p.Blue(i)};
}

// gtest builds a new fixture for each test, so every test starts from the same seed and has its
// own directory, whatever order they run in.
class SaveReduction : public ::testing::Test {
 protected:
  std::mt19937 random{17};
  test::TempDir dir;
};

TEST_F(SaveReduction, ApplyPaletteAtFourBitsDiffusesThenMatchesTheFixedSixteen) {
  auto dib = test::RandomPicture(21, 9, random);
  auto expected = test::CopyOf(*dib);
  std::unique_ptr<cPalette> pal = std::make_unique<cPalette>();
  pal->Add(10, 200, 30);
  pal->Add(250, 240, 5);
  {
    cDIBSection work;
    ASSERT_TRUE(work.Create(21, 9));
    // The reduced picture ends up in expected; work is only a second buffer of the same size,
    // freed with this block.
    cColourReduceDIB().ApplyPalette(*expected, work, *pal, true);
  }
  const std::string path = dir.file("four.bmp");
  ASSERT_TRUE(test::BitmapSaver().Save(path, *dib, pal, Depth4Bit, ReductionApplyPalette));

  // cDIB holds the diffused picture, not its match to the file's table.
  EXPECT_EQ(RowsOf(*dib), RowsOf(*expected));
  cPalette sixteen;
  sixteen.Create16Colour();
  const PaletteFile file = ReadPaletteFile(path, 21, 9, 4);
  ASSERT_EQ(file.table.size(), 16u);
  for (std::int32_t i = 1; i <= 16; ++i)
    EXPECT_EQ(file.table[static_cast<std::size_t>(i - 1)], EntryOf(sixteen, i));
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 21; ++x) {
      // The indices are checked against the picture as Save left it, because the match to the
      // sixteen colours starts from the diffused pixels.
      const Rgb c = PixelAt(*dib, x, y);
      EXPECT_EQ(file.indices[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] + 1,
                sixteen.ClosestIndex(c.red, c.green, c.blue));
    }
  }
  EXPECT_EQ(pal->Count(), 2);  // the caller's palette stays
}

TEST_F(SaveReduction, AutomaticAtEightBitsWritesTheOptimalPalette) {
  // Few enough colours for a palette that does not fill the table.
  auto dib = std::make_unique<cDIBSection>();
  ASSERT_TRUE(dib->Create(30, 20));
  std::uniform_int_distribution<int> pick(0, 5);
  for (int y = 0; y < 20; ++y) {
    // Six reds and six blues with a fixed green allow at most 36 different colours.
    for (int x = 0; x < 30; ++x)
      test::SetPixel(*dib, x, y, Rgb{40 * pick(random), 200, 50 * pick(random)});
  }
  auto original = test::CopyOf(*dib);
  cPalette optimal;
  optimal.CreateOptimal(*original, 236, 6);
  // Fewer than 236 entries guarantees unused table slots, so the check for black filling below has
  // something to test.
  ASSERT_LT(optimal.Count(), 236);

  std::unique_ptr<cPalette> pal = std::make_unique<cPalette>();
  // Starting with the sixteen colours shows that Save replaces a palette the caller already holds.
  pal->Create16Colour();
  const std::string path = dir.file("eight.bmp");
  ASSERT_TRUE(test::BitmapSaver().Save(path, *dib, pal, Depth8Bit, ReductionAutomatic));

  ASSERT_EQ(pal->Count(), optimal.Count());
  for (std::int32_t i = 1; i <= optimal.Count(); ++i)
    EXPECT_EQ(EntryOf(*pal, i), EntryOf(optimal, i));
  const PaletteFile file = ReadPaletteFile(path, 30, 20, 8);
  ASSERT_EQ(file.table.size(), 256u);
  for (std::size_t k = 0; k < 256; ++k) {
    // Slot k holds entry k + 1; slots from Count() up to 255 must be black.
    const Rgb expected = static_cast<std::int32_t>(k) < optimal.Count()
                             ? EntryOf(optimal, static_cast<std::int32_t>(k + 1))
                             : Rgb{0, 0, 0};
    EXPECT_EQ(file.table[k], expected) << k;
  }
  // Without diffusion: every pixel is its original colour's nearest entry, in cDIB and file.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The nearest entry is sought from the original colour, since dib already holds the reduced
      // one.
      const Rgb c = PixelAt(*original, x, y);
      const std::int32_t i = optimal.ClosestIndex(c.red, c.green, c.blue);
      EXPECT_EQ(PixelAt(*dib, x, y), EntryOf(optimal, i));
      EXPECT_EQ(file.indices[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] + 1, i);
    }
  }
}

TEST_F(SaveReduction, AutomaticAtOneBitKeepsTheDiffusedPictureAndWritesIt) {
  auto dib = test::RandomPicture(19, 7, random);
  auto expected = test::CopyOf(*dib);
  {
    cDIBSection work;
    ASSERT_TRUE(work.Create(19, 7));
    cColourReduceDIB().BlackAndWhite(*expected, work);
  }
  std::unique_ptr<cPalette> pal;
  const std::string path = dir.file("one.bmp");
  ASSERT_TRUE(test::BitmapSaver().Save(path, *dib, pal, Depth1Bit, ReductionAutomatic));
  EXPECT_EQ(RowsOf(*dib), RowsOf(*expected));
  const PaletteFile file = ReadPaletteFile(path, 19, 7, 1);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 19; ++x) {
      const Rgb c = PixelAt(*dib, x, y);
      ASSERT_TRUE(c == (Rgb{0, 0, 0}) || c == (Rgb{255, 255, 255}));
      // Index 0 stands for black and index 1 for white.
      EXPECT_EQ(file.indices[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                c.red == 255 ? 1 : 0);
    }
  }
}

TEST_F(SaveReduction, AutomaticAtFourBitsLeavesTheSixteenColoursWithTheCaller) {
  auto dib = test::RandomPicture(8, 8, random);
  // The pointer starts null, so a palette found afterwards was put there by Save.
  std::unique_ptr<cPalette> pal;
  ASSERT_TRUE(
      test::BitmapSaver().Save(dir.file("four.bmp"), *dib, pal, Depth4Bit, ReductionAutomatic));
  ASSERT_TRUE(pal);
  cPalette sixteen;
  sixteen.Create16Colour();
  ASSERT_EQ(pal->Count(), 16);
  for (std::int32_t i = 1; i <= 16; ++i) EXPECT_EQ(EntryOf(*pal, i), EntryOf(sixteen, i));
}

TEST_F(SaveReduction, ApplyPaletteWithoutAPaletteIsRefusedBeforeWriting) {
  auto dib = test::RandomPicture(4, 4, random);
  const auto before = RowsOf(*dib);
  std::unique_ptr<cPalette> pal;
  const std::string path = dir.file("none.bmp");
  try {
    test::BitmapSaver().Save(path, *dib, pal, Depth8Bit, ReductionApplyPalette);
    // FAIL returns from the test without throwing, so the handler below does not swallow it.
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall);
  }
  // The refusal must come before either side effect: no file is created and no pixel changes.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(RowsOf(*dib), before);
}

TEST_F(SaveReduction, AnUnknownDepthStillKeepsTheReduction) {
  auto dib = test::RandomPicture(5, 3, random);
  std::unique_ptr<cPalette> pal = std::make_unique<cPalette>();
  pal->Add(0, 0, 0);
  pal->Add(255, 255, 255);
  const std::string path = dir.file("seven.bmp");
  // Seven is not a depth the saver writes, yet the reduction runs first: Save returns false, but
  // the picture is left with only the palette's two colours.
  EXPECT_FALSE(test::BitmapSaver().Save(path, *dib, pal, 7, ReductionApplyPalette));
  EXPECT_FALSE(std::filesystem::exists(path));
  for (const auto& row : RowsOf(*dib)) {
    for (const Rgb& c : row) EXPECT_TRUE(c == (Rgb{0, 0, 0}) || c == (Rgb{255, 255, 255}));
  }
}

TEST_F(SaveReduction, AnEmptyPictureWithAReductionWritesNothing) {
  // Create is never called, so there are no pixels to reduce or write.
  cDIBSection empty;
  std::unique_ptr<cPalette> pal;
  const std::string path = dir.file("empty.bmp");
  EXPECT_FALSE(test::BitmapSaver().Save(path, empty, pal, Depth8Bit, ReductionAutomatic));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace jx
