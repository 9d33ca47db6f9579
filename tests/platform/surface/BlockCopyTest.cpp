/*
 * Tests copying pixels between bitmaps of different depths, and the sizes that CreateDib accepts.
 * Sources are painted in 24 bits with SetPixel, copied with CopyPixels, and the raw bytes of the
 * target are compared, which pins down bit order, row order and clipping.
 */
#include <gtest/gtest.h>

#include "platform/surface/BlockCopy.h"

namespace jx::platform {
namespace {

// Works on 24-bit bitmaps: three bytes a pixel, blue first, with y counted from the top.
void SetPixel(Bitmap& b, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
  std::uint8_t* p = b.TopRow(y) + 3 * x;
  p[0] = bl, p[1] = g, p[2] = r;
}

TEST(BlockCopy, PacksOneBitPixelsLeftmostInTheHighBit) {
  auto src = Bitmap::CreateDib(10, 2, 24);
  for (int x = 0; x < 10; ++x)
    SetPixel(*src, x, 0, x % 3 == 0 ? 255 : 0, x % 3 == 0 ? 255 : 0, x % 3 == 0 ? 255 : 0);
  auto dst = Bitmap::CreateDib(10, 2, 1, {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
  CopyPixels(*dst, 0, 0, 10, 2, *src, 0, 0);
  // Top row is the last row of the buffer: pixels 0, 3, 6, 9 white.
  EXPECT_EQ(dst->TopRow(0)[0], 0b10010010);
  EXPECT_EQ(dst->TopRow(0)[1], 0b01000000);
  EXPECT_EQ(dst->Bits() + dst->Stride(), dst->TopRow(0));
  // Row 1 of the source was never painted, so this counts on a new bitmap starting out black.
  EXPECT_EQ(dst->TopRow(1)[0], 0);
}

TEST(BlockCopy, PacksFourBitPixelsLeftInTheHighNibbleAndUnpacksThemBack) {
  std::vector<RgbQuad> table(16);
  for (int i = 0; i < 16; ++i) table[i] = RgbQuad{static_cast<std::uint8_t>(i * 16), 0, 0, 0};
  auto src = Bitmap::CreateDib(3, 1, 24);
  SetPixel(*src, 0, 0, 0, 0, 16);   // index 1
  SetPixel(*src, 1, 0, 0, 0, 240);  // index 15
  SetPixel(*src, 2, 0, 0, 0, 33);   // nearest 32: index 2
  auto dst = Bitmap::CreateDib(3, 1, 4, table);
  CopyPixels(*dst, 0, 0, 3, 1, *src, 0, 0);
  // Pixels 0 and 1 share this byte, 1 in the high nibble and 15 in the low; the third pixel starts
  // the next byte.
  EXPECT_EQ(dst->Bits()[0], 0x1F);
  EXPECT_EQ(dst->Bits()[1], 0x20);
  auto back = Bitmap::CreateDib(3, 1, 24);
  CopyPixels(*back, 0, 0, 3, 1, *dst, 0, 0);
  EXPECT_EQ(back->Bits()[6], 32);  // blue of the third pixel, now its table colour
}

TEST(BlockCopy, ClipsToBothBitmaps) {
  auto src = Bitmap::CreateDib(4, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(*src, x, y, static_cast<std::uint8_t>(10 * x + y), 0, 0);
  auto dst = Bitmap::CreateDib(3, 3, 24);
  // Dropping the source column also moves the target one column right, so column 1 is skipped.
  // What remains is column 2, rows 1 and 2.
  CopyPixels(*dst, 1, 1, 100, 100, *src, -1, 0);     // source column -1 is outside: starts at 0
  EXPECT_EQ(dst->TopRow(0)[2], 0);                   // untouched
  EXPECT_EQ(dst->TopRow(1)[3 * 2 + 2], 10 * 0 + 0);  // (2,1) <- src (0,0)
  EXPECT_EQ(dst->TopRow(2)[3 * 2 + 2], 10 * 0 + 1);
  // Nothing is compared afterwards; the call just has to return normally.
  CopyPixels(*dst, 0, 0, 0, 3, *src, 0, 0);  // zero width copies nothing
}

TEST(Bitmap, RefusesImpossibleSizes) {
  EXPECT_EQ(Bitmap::CreateDib(0, 5, 24), nullptr);
  EXPECT_EQ(Bitmap::CreateDib(5, -1, 24), nullptr);
  EXPECT_EQ(Bitmap::CreateDib(5, 5, 16), nullptr);
  EXPECT_EQ(Bitmap::CreateDib(40000, 40000, 24), nullptr);  // past 2^31 bytes
  auto b = Bitmap::CreateDib(5, 2, 8);
  ASSERT_NE(b, nullptr);
  // Five one-byte pixels are padded to a multiple of four bytes.
  EXPECT_EQ(b->Stride(), 8);
  EXPECT_EQ(b->ColourTable().size(), 256u);
}

}  // namespace
}  // namespace jx::platform
