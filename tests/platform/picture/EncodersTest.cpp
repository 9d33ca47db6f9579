/*
 * Saves small generated bitmaps as JPEG and PNG, then checks the files by decoding them again and
 * by reading their tables or header bytes. GradientBitmap makes the 24-bit source and ImageOf
 * turns the same pixels into the expected Image, so the two must agree on byte order. Each test
 * writes into its own TempDir, and the failure tests end by checking that it is still empty.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "JpegTables.h"
#include "PictureFixtures.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

using platform::Bitmap;

// Stores blue, green, red; x < w and y < h keep each value within a byte. The last pixel of a 64
// by 48 bitmap gets blue 200 - 110 * 150 / 112 = 53, green 30 + 47 * 190 / 48 = 216 and red 20 +
// 63 * 200 / 64 = 216.
std::unique_ptr<Bitmap> GradientBitmap(int w, int h) {
  auto b = Bitmap::CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b->TopRow(y) + 3 * x;
      p[0] = std::uint8_t(200 - (x + y) * 150 / (w + h)), p[1] = std::uint8_t(30 + y * 190 / h),
      p[2] = std::uint8_t(20 + x * 200 / w);
    }
  }
  return b;
}

Image ImageOf(const Bitmap& b) {
  return MakeImage(b.Width(), b.Height(), [&](int x, int y) {
    const std::uint8_t* p = b.TopRow(y) + 3 * x;
    return Rgb{p[2], p[1], p[0]};
  });
}

// The error number is the same for each failure; `status` shows only at the end of the
// description.
void ExpectEncoderFailure(const std::function<void()>& write, int status) {
  try {
    write();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall);
    EXPECT_EQ(e.Description(), "Cannot save the image. GDI+ Error:" + std::to_string(status));
  }
}

TEST(WriteJpeg, WritesThePictureAtTheQualityAsked) {
  TempDir dir;
  const auto picture = GradientBitmap(64, 48);
  for (int quality : {0, 50, 85, 100}) {
    const std::string path = dir.file("q" + std::to_string(quality) + ".jpg");
    platform::WriteJpeg(*picture, path, quality);
    EXPECT_EQ(test::JpegFileTables(path), test::StandardJpegTables(quality)) << quality;
    // JPEG is lossy, so pixels are compared only at 85 and 100, and with an allowance the PNG
    // tests do without.
    if (quality >= 85) {
      EXPECT_EQ(ComparePixels(*platform::LoadPicture(path), ImageOf(*picture), 8), "") << quality;
    }
  }
  EXPECT_LT(std::filesystem::file_size(dir.file("q50.jpg")),
            std::filesystem::file_size(dir.file("q100.jpg")));
}

TEST(WriteJpeg, FailuresRaise5WithTheStatusAndLeaveNoFile) {
  TempDir dir;
  const auto picture = GradientBitmap(8, 8);
  ExpectEncoderFailure([&] { platform::WriteJpeg(*picture, dir.file("none/x.jpg"), 85); }, 7);
  ExpectEncoderFailure([&] { platform::WriteJpeg(*picture, dir.file("q.jpg"), 101); }, 2);
  const auto palette = Bitmap::CreateDib(8, 8, 8);
  ExpectEncoderFailure([&] { platform::WriteJpeg(*palette, dir.file("p.jpg"), 85); }, 2);
  // Taller than JPEG can hold: the codec refuses it after the file was created.
  const auto tall = Bitmap::CreateDib(1, 70000, 24);
  ExpectEncoderFailure([&] { platform::WriteJpeg(*tall, dir.file("tall.jpg"), 85); }, 2);
  // One check for all four attempts, so a file left by any of them fails here.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WritePng, WritesRgbAt24Bits) {
  TempDir dir;
  const auto picture = GradientBitmap(37, 11);
  platform::WritePng(*picture, dir.file("rgb.png"));
  const auto bytes = ReadFile(dir.file("rgb.png"));
  // Guards the two reads below. The signature takes 8 bytes, the chunk length and type 8, width
  // and height 8, which puts the bit depth at 24 and the colour type at 25.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], 8);  // bit depth
  EXPECT_EQ(bytes[25], 2);  // RGB
  EXPECT_EQ(ComparePixels(*platform::LoadPicture(dir.file("rgb.png")), ImageOf(*picture)), "");
}

TEST(WritePng, WritesPalettePicturesAtTheirDepthWithTheirTable) {
  TempDir dir;
  for (std::uint16_t bits : {std::uint16_t{1}, std::uint16_t{4}, std::uint16_t{8}}) {
    const int entries = 1 << bits;
    std::vector<platform::RgbQuad> table;
    for (int i = 0; i < entries; ++i) {
      table.push_back({std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 7 % 256), 0});
    }
    const int w = 13, h = 5;
    auto picture = Bitmap::CreateDib(w, h, bits, table);
    auto index = [&](int x, int y) { return (x * 5 + y * 3) % entries; };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t bit = std::size_t(x) * bits;
        // The leftmost pixel takes the highest bits. At 4 bits, pixel (2, 1) has index 13 and
        // starts at bit 8, so byte 1 gets 13 << 4 = 0xD0. OR only adds bits, so the rows must
        // start as zeros.
        picture->TopRow(y)[bit / 8] |= std::uint8_t(index(x, y) << (8 - bits - bit % 8));
      }
    }
    const std::string path = dir.file("p" + std::to_string(bits) + ".png");
    platform::WritePng(*picture, path);
    const auto bytes = ReadFile(path);
    EXPECT_EQ(bytes[24], bits);
    EXPECT_EQ(bytes[25], 3);  // palette
    const Image expected = MakeImage(w, h, [&](int x, int y) {
      const platform::RgbQuad q = table[std::size_t(index(x, y))];
      return Rgb{q.red, q.green, q.blue};
    });
    EXPECT_EQ(ComparePixels(*platform::LoadPicture(path), expected), "") << bits;
  }
}

TEST(WritePng, FailuresRaise5WithTheStatus) {
  TempDir dir;
  const auto picture = GradientBitmap(4, 4);
  ExpectEncoderFailure([&] { platform::WritePng(*picture, dir.file("none/x.png")); }, 7);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace jx::test
