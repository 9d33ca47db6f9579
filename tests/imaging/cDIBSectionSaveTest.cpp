/*
 * Checks BMP files saved at 1, 4, 8 and 24 bits, and what a save does to the DIB and the palette
 * passed in. The tests prepare a small DIB, save it into a temporary folder through
 * test::BitmapSaver and look at the raw file, so the assertions rest on byte offsets and not on a
 * decoder. Some then read the DIB again, because colour matching can write the matched pixels back
 * into it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BitmapSaver.h"
#include "DibFixtures.h"
#include "TempDir.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"

namespace jx {
namespace {

using test::Rgb;

// ASSERT_TRUE needs a function returning void. When Create fails, it ends only this helper and the
// calling test carries on.
void Fill(cDIBSection& dib, int width, int height) {
  ASSERT_TRUE(dib.Create(width, height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The casts wrap modulo 256: at x = 9, y = 9 red is 333 + 99 = 432, stored as 176.
      test::SetPixel(dib, x, y,
                     Rgb{static_cast<std::uint8_t>(x * 37 + y * 11),
                         static_cast<std::uint8_t>(x * 91 + y * 53),
                         static_cast<std::uint8_t>(x * 7 + y * 101)});
    }
}

// rowBytes is one stored row with its padding; offBits is where the pixel data starts in the file.
struct SizeCase {
  int width, height, depth, rowBytes, offBits;
};

TEST(cDIBSectionSave, FileLayoutAtEveryDepth) {
  // Pixel data follows 14 + 40 header bytes and four bytes per table entry: 54 + 4 * 256 = 1078,
  // 54 + 4 * 2 = 62, 54 + 4 * 16 = 118. Ten pixels need 2 bytes at 1 bit, padded to 4, and 5 bytes
  // at 4 bits, padded to 8.
  const SizeCase cases[] = {{3, 2, Depth8Bit, 4, 1078},
                            {10, 10, Depth1Bit, 4, 62},
                            {10, 10, Depth4Bit, 8, 118},
                            {101, 1, Depth8Bit, 104, 1078},
                            {2, 2, Depth24Bit, 8, 54}};
  for (const auto& c : cases) {
    test::TempDir dir;
    cDIBSection dib;
    Fill(dib, c.width, c.height);
    std::unique_ptr<cPalette> pal;
    test::BitmapSaver writer;
    ASSERT_TRUE(writer.Save(dir.file("o.bmp"), dib, pal, c.depth, ReductionNone));
    const auto f = test::ReadFile(dir.file("o.bmp"));
    const std::size_t expected = static_cast<std::size_t>(c.offBits + c.rowBytes * c.height);
    EXPECT_EQ(f.size(), expected) << c.width << "x" << c.height << " depth " << c.depth;
    EXPECT_EQ(test::U32(f, 2), expected);
    EXPECT_EQ(test::U32(f, 10), static_cast<std::uint32_t>(c.offBits));
    EXPECT_EQ(test::U32(f, 34), static_cast<std::uint32_t>(c.rowBytes * c.height));
    EXPECT_EQ(test::U32(f, 46), 0u);  // biClrUsed
  }
  // The sizes users of the format know by heart.
  test::TempDir dir;
  cDIBSection dib;
  Fill(dib, 3, 2);
  std::unique_ptr<cPalette> pal;
  test::BitmapSaver().Save(dir.file("a.bmp"), dib, pal, Depth8Bit, ReductionNone);
  // 1078 bytes before the pixels plus two rows of 4.
  EXPECT_EQ(std::filesystem::file_size(dir.file("a.bmp")), 1086u);
}

TEST(cDIBSectionSave, EightBitsWithoutAPaletteWritesTheHalftoneCubeAndHandsItBack) {
  test::TempDir dir;
  cDIBSection dib;
  Fill(dib, 4, 4);
  std::unique_ptr<cPalette> pal;
  ASSERT_TRUE(test::BitmapSaver().Save(dir.file("o.bmp"), dib, pal, Depth8Bit, ReductionNone));
  // pal went in null, so the palette found here was made by the save.
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->Count(), 256);
  const auto f = test::ReadFile(dir.file("o.bmp"));
  // Entry 1 of the cube is (64, 0, 0): stored blue, green, red, 0.
  EXPECT_EQ((std::vector<std::uint8_t>(f.begin() + 54 + 4, f.begin() + 54 + 8)),
            (std::vector<std::uint8_t>{0, 0, 64, 0}));
  // The cube holds 5 * 5 * 5 = 125 colours, so 124 is its last entry and 125 the first filler.
  EXPECT_EQ(test::U32(f, 54 + 4 * 124), 0x00FFFFFFu);  // white
  EXPECT_EQ(test::U32(f, 54 + 4 * 125), 0u);           // black beyond the cube
}

TEST(cDIBSectionSave, EightBitTableTakesTheFirst256ColoursAndBlackBeyondTheCount) {
  // 300 colours overfill the 256-entry table and 16 leave it short. Entry 15 exists in both runs,
  // entry 255 only in the first.
  for (int count : {300, 16}) {
    test::TempDir dir;
    cDIBSection dib;
    Fill(dib, 2, 2);
    auto pal = std::make_unique<cPalette>();
    for (int i = 0; i < count; ++i) pal->Add(static_cast<std::uint8_t>(i), 1, 2);
    ASSERT_TRUE(test::BitmapSaver().Save(dir.file("o.bmp"), dib, pal, Depth8Bit, ReductionNone));
    const auto f = test::ReadFile(dir.file("o.bmp"));
    EXPECT_EQ(test::U32(f, 54 + 4 * 15), 0x000F0102u) << count;
    EXPECT_EQ(test::U32(f, 54 + 4 * 255), count == 300 ? 0x00FF0102u : 0u) << count;
  }
}

TEST(cDIBSectionSave, OneBitMatchesToBlackAndWhiteAndCopiesBack) {
  test::TempDir dir;
  cDIBSection dib;
  Fill(dib, 10, 10);
  test::SetPixel(dib, 0, 9, Rgb{200, 200, 200});  // bottom-left: white
  test::SetPixel(dib, 1, 9, Rgb{10, 10, 10});
  std::unique_ptr<cPalette> pal;
  ASSERT_TRUE(test::BitmapSaver().Save(dir.file("o.bmp"), dib, pal, Depth1Bit, ReductionNone));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const Rgb c = test::GetPixel(dib, x, y);
      EXPECT_TRUE(c == (Rgb{0, 0, 0}) || c == (Rgb{255, 255, 255}));
    }
  const auto f = test::ReadFile(dir.file("o.bmp"));
  EXPECT_EQ(test::U32(f, 54), 0u);
  EXPECT_EQ(test::U32(f, 58), 0x00FFFFFFu);
  // White is table entry 1 and black entry 0, so the two pixels set above give the bits 10; the
  // mask drops the byte's other six pixels.
  EXPECT_EQ(f[62] & 0xC0, 0x80);  // bottom row first, leftmost pixel in the high bit
}

TEST(cDIBSectionSave, FourBitsPacksTwoPixelsAByteLeftInTheHighNibble) {
  test::TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(3, 1));
  test::SetPixel(dib, 0, 0, Rgb{255, 0, 0});      // entry 10 -> index 9
  test::SetPixel(dib, 1, 0, Rgb{255, 255, 255});  // entry 16 -> index 15
  test::SetPixel(dib, 2, 0, Rgb{100, 100, 100});  // entry 9 (128,128,128) -> index 8
  std::unique_ptr<cPalette> pal;
  ASSERT_TRUE(test::BitmapSaver().Save(dir.file("o.bmp"), dib, pal, Depth4Bit, ReductionNone));
  const auto f = test::ReadFile(dir.file("o.bmp"));
  // Pixels start at 118. Indexes 9 and 15 share the first byte; index 8 has the second to itself,
  // with the low nibble left 0.
  EXPECT_EQ(f[118], 0x9F);
  EXPECT_EQ(f[119], 0x80);
  EXPECT_EQ(test::GetPixel(dib, 2, 0), (Rgb{128, 128, 128}));
}

TEST(cDIBSectionSave, TwentyFourBitsIgnoresMethodAndPalette) {
  test::TempDir dir;
  cDIBSection dib;
  Fill(dib, 5, 3);
  const Rgb before = test::GetPixel(dib, 4, 2);
  std::unique_ptr<cPalette> pal;
  ASSERT_TRUE(
      test::BitmapSaver().Save(dir.file("o.bmp"), dib, pal, Depth24Bit, ReductionAutomatic));
  EXPECT_EQ(pal, nullptr);
  EXPECT_EQ(test::GetPixel(dib, 4, 2), before);
  // Five pixels take 15 bytes, padded to 16, and no colour table follows the 54 header bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.file("o.bmp")), 54u + 16 * 3);
}

TEST(cDIBSectionSave, UnknownMethodMatchesWithoutCopyBackAndUnknownDepthWritesNothing) {
  test::TempDir dir;
  cDIBSection dib;
  Fill(dib, 4, 4);
  const Rgb before = test::GetPixel(dib, 3, 3);
  std::unique_ptr<cPalette> pal;
  test::BitmapSaver writer;
  ASSERT_TRUE(writer.Save(dir.file("o.bmp"), dib, pal, Depth4Bit, 3));
  EXPECT_EQ(test::GetPixel(dib, 3, 3), before);
  // The plain number 4 is refused although Depth4Bit was accepted above, so a depth must be given
  // by its constant, not as a bit count.
  EXPECT_FALSE(writer.Save(dir.file("x.bmp"), dib, pal, 4, ReductionNone));
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
}

TEST(cDIBSectionSave, MissingFolderRaises17) {
  test::TempDir dir;
  cDIBSection dib;
  Fill(dib, 4, 4);
  std::unique_ptr<cPalette> pal;
  try {
    test::BitmapSaver().Save(dir.file("nope/o.bmp"), dib, pal, Depth8Bit, ReductionNone);
    // Reached only if the save did not throw; without it such a run would pass.
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 17);
  }
}

}  // namespace
}  // namespace jx
