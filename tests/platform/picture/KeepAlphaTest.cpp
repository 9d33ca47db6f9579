// Rows opened to keep transparency: every format that can hold it hands out the stored colour and
// alpha of each pixel exactly, whether the alpha comes as a channel, a transparent palette
// entry, a frame smaller than its screen or pixels a run-length bitmap skips; a picture without
// transparency keeps its 3-byte rows.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BmpCases.h"
#include "PictureFixtures.h"
#include "TempDir.h"
#include "platform/picture/PictureReader.h"
#include "platform/resample/Resample.h"
#include "platform/resample/ResampleRows.h"
#include "platform/rows/PictureRows.h"

namespace jx::platform {
namespace {

using test::Rgb;

// Blue, green, red, alpha.
using Bgra = std::array<std::uint8_t, 4>;

// One picture and what its rows must hold. Exactly one of the two functions is set, and which one
// it is also decides whether the test demands 4-byte or 3-byte rows.
struct Case {
  std::string name;
  std::string file;
  std::function<std::vector<std::uint8_t>()> bytes;
  std::int32_t width, height;
  std::function<Bgra(int, int)> expected;  // 4-byte rows; null: an opaque picture
  std::function<Rgb(int, int)> opaque;     // its 3-byte rows otherwise
};

// Alphas at both ends and in the middle, colours at the ends of the range.
constexpr std::array<std::uint8_t, 8> kAlphas{1, 2, 3, 10, 127, 128, 254, 255};
// Neighbouring entries differ, and the channels within most of them do too, so swapped channels or
// a shifted pixel show up as a mismatch.
constexpr std::array<Rgb, 5> kColours{Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{7, 13, 250},
                                      Rgb{200, 100, 50}, Rgb{255, 0, 1}};

// Runs along the diagonals: x + y goes from 0 to 14 in a 10 by 6 picture, so all eight alphas
// occur. None of them is 0; fully clear pixels are left to the palette, GIF, associated TIFF and
// run-length cases.
std::uint8_t AlphaAt(int x, int y) {
  return kAlphas[static_cast<std::size_t>(x + y) % kAlphas.size()];
}
// The index moves by 3 per column and 1 per row, modulo 5, so pixels side by side or one above the
// other never share a colour. At (2, 1) it is 7 % 5 = 2, which gives 7, 13, 250.
Rgb ColourAt(int x, int y) {
  return kColours[static_cast<std::size_t>(x * 3 + y) % kColours.size()];
}

// libwebp's simple lossless call is free to change the colour under alpha 0. The exact comparison
// holds because AlphaAt never gives 0; adding a 0 to kAlphas would break this case.
std::vector<std::uint8_t> RgbaWebp(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = ColourAt(x, y);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, AlphaAt(x, y)});
    }
  }
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  // Copied out first, because the buffer belongs to libwebp and goes back through WebPFree.
  std::vector<std::uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// Red, green, blue, then alpha of the table's pixel.
std::uint32_t TableSample(int x, int y, int c) {
  // The channel number picks the sample, so the same function feeds the PNGs with and without
  // alpha and the unassociated TIFF.
  const Rgb rgb = ColourAt(x, y);
  return c == 0 ? rgb.r : c == 1 ? rgb.g : c == 2 ? rgb.b : AlphaAt(x, y);
}

std::vector<std::uint8_t> RgbaPng(bool interlaced) {
  test::PngSpec png;
  // Ten by six is large enough for every one of the seven Adam7 passes to hold pixels: the second
  // starts at column 4 and the third at row 4. A picture of 4 by 4 would leave those two empty.
  png.width = 10;
  png.height = 6;
  png.colourType = 6;
  png.interlaced = interlaced;
  png.sample = TableSample;
  return test::EncodePng(png);
}

// Each case carries its own encoder call and its expected pixels, written by hand or from the same
// tables. The bytes are made only when the test calls for them. Expected positions count from the
// top row down, whatever order the format stores.
std::vector<Case> Cases() {
  // Straight alpha: the colour is expected as stored, not multiplied, and turned from the tables'
  // red-first order to the rows' blue-first one.
  const auto straight = [](int x, int y) {
    const Rgb c = ColourAt(x, y);
    return Bgra{c.b, c.g, c.r, AlphaAt(x, y)};
  };
  std::vector<Case> cases;
  cases.push_back({"PNG with an alpha channel", "a.png", [] { return RgbaPng(false); }, 10, 6,
                   straight, nullptr});
  cases.push_back({"interlaced PNG with an alpha channel", "i.png", [] { return RgbaPng(true); },
                   10, 6, straight, nullptr});
  cases.push_back({"palette PNG with a tRNS chunk", "p.png",
                   [] {
                     test::PngSpec png;
                     png.width = 8;
                     png.height = 3;
                     png.colourType = 3;
                     png.palette = {{1, 2, 3}, {250, 0, 9}, {0, 255, 0}};
                     // Shorter than the palette: entry 2 has no alpha of its own and counts as
                     // opaque, hence the 255 expected below. Entry 0 is fully clear yet keeps its
                     // colour, 3, 2, 1 in blue-first order.
                     png.paletteAlpha = {0, 128};
                     png.sample = [](int x, int y, int) -> std::uint32_t { return (x + y) % 3; };
                     return test::EncodePng(png);
                   },
                   8, 3,
                   [](int x, int y) {
                     switch ((x + y) % 3) {
                       case 0:
                         return Bgra{3, 2, 1, 0};
                       case 1:
                         return Bgra{9, 0, 250, 128};
                       default:
                         return Bgra{0, 255, 0, 255};
                     }
                   },
                   nullptr});
  cases.push_back({"lossless WebP with alpha", "a.webp", [] { return RgbaWebp(10, 6); }, 10, 6,
                   straight, nullptr});
  cases.push_back({"GIF with a transparent entry and a frame smaller than its screen", "t.gif",
                   [] {
                     test::GifSpec gif;
                     gif.screenWidth = 9;
                     gif.screenHeight = 5;
                     gif.left = 2;
                     gif.top = 1;
                     gif.width = 5;
                     gif.height = 3;
                     gif.colours = {{10, 20, 30}, {200, 100, 0}, {0, 0, 0}, {1, 1, 1}};
                     gif.transparentIndex = 1;
                     // These coordinates count from the frame's corner, not the screen's, which is
                     // why the expectation subtracts 2 and 1.
                     gif.index = [](int x, int y) {
                       return static_cast<std::uint8_t>((x + y) % 2);
                     };
                     return test::EncodeGif(gif);
                   },
                   9, 5,
                   [](int x, int y) {
                     // The frame covers columns 2 to 6 and rows 1 to 3. Screen pixel (2, 1) is
                     // frame pixel (0, 0), index 0, so opaque 30, 20, 10; (3, 1) has index 1, the
                     // transparent one. That gives all zeros, the same as outside the frame, and
                     // not the entry's colour 200, 100, 0.
                     const bool frame = x >= 2 && x < 7 && y >= 1 && y < 4;
                     if (!frame || (x - 2 + y - 1) % 2 == 1) return Bgra{0, 0, 0, 0};
                     return Bgra{30, 20, 10, 255};
                   },
                   nullptr});
  cases.push_back({"TIFF with unassociated alpha", "u.tif",
                   [] {
                     test::TiffSpec tiff;
                     tiff.width = 10;
                     tiff.height = 6;
                     tiff.samples = 4;
                     tiff.extra = 2;
                     tiff.sample = TableSample;
                     return test::EncodeTiff({tiff});
                   },
                   10, 6, straight, nullptr});
  cases.push_back({"TIFF with associated alpha, made straight", "s.tif",
                   [] {
                     test::TiffSpec tiff;
                     tiff.width = 4;
                     tiff.height = 2;
                     tiff.samples = 4;
                     tiff.extra = 1;
                     // Colours already multiplied: 100 at alpha 200 is 127.5 straight.
                     tiff.sample = [](int x, int, int c) -> std::uint32_t {
                       // Column 0 has alpha 0, where dividing the colour by its alpha is
                       // impossible; the expected result there is all zeros.
                       if (c == 3) return x == 0 ? 0 : 200;
                       return x == 0 ? 0 : 100;
                     };
                     return test::EncodeTiff({tiff});
                   },
                   4, 2,
                   [](int x, int) {
                     // 100 * 255 / 200 = 127.5, and the half is expected to round up to 128.
                     return x == 0 ? Bgra{0, 0, 0, 0} : Bgra{128, 128, 128, 200};
                   },
                   nullptr});
  cases.push_back({"bitmap with an alpha mask", "m.bmp",
                   [] {
                     test::BmpSpec bmp;
                     // The 108-byte header is the one with room for an alpha mask beside the three
                     // colour masks.
                     bmp.headerSize = 108;
                     bmp.width = 10;
                     bmp.height = 6;
                     bmp.bitCount = 32;
                     bmp.compression = 3;
                     bmp.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
                     bmp.pixelData = test::PackRows(10, 6, 32, false, [](int x, int y) {
                       const Rgb c = ColourAt(x, y);
                       // Alpha is widened before the shift: as a byte it would be promoted to a
                       // signed int, and 255 << 24 does not fit in one.
                       return std::uint32_t{AlphaAt(x, y)} << 24 | std::uint32_t{c.r} << 16 |
                              std::uint32_t{c.g} << 8 | c.b;
                     });
                     return test::EncodeBmp(bmp);
                   },
                   10, 6, straight, nullptr});
  cases.push_back({"run-length bitmap whose end of line skips pixels", "r.bmp",
                   [] {
                     test::BmpSpec bmp;
                     bmp.width = 4;
                     bmp.height = 2;
                     bmp.bitCount = 8;
                     bmp.compression = 1;
                     bmp.palette = {{0, 0, 0}, {90, 80, 70}};
                     // Bottom row: two pixels of entry 1, then end of line; top row: four.
                     bmp.pixelData = {2, 1, 0, 0, 4, 1, 0, 1};
                     return test::EncodeBmp(bmp);
                   },
                   4, 2,
                   [](int x, int y) {
                     // Row 1 is the bottom one, which the file stores first. Its last two pixels
                     // are never written and must come back clear. Palette entry 0 is black as
                     // well, so only the alpha of 0 tells a skipped pixel from one filled with
                     // that entry.
                     return y == 1 && x >= 2 ? Bgra{0, 0, 0, 0} : Bgra{70, 80, 90, 255};
                   },
                   nullptr});
  cases.push_back({"opaque PNG keeps 3-byte rows", "o.png",
                   [] {
                     test::PngSpec png;
                     png.width = 5;
                     png.height = 4;
                     png.colourType = 2;
                     png.sample = TableSample;  // its alpha sample is never asked for
                     return test::EncodePng(png);
                   },
                   5, 4, nullptr, ColourAt});
  cases.push_back({"JPEG keeps 3-byte rows", "o.jpg",
                   [] {
                     // A single flat grey lets a lossy format be compared exactly; detail would
                     // come back slightly changed.
                     return test::EncodeJpeg(test::MakeImage(8, 8,
                                                             [](int, int) {
                                                               return Rgb{40, 40, 40};
                                                             }),
                                             {});
                   },
                   8, 8, nullptr,
                   [](int, int) {
                     return Rgb{40, 40, 40};
                   }});
  return cases;
}

TEST(KeepAlpha, EveryFormatHandsOutItsStoredAlphaExactly) {
  test::TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    test::WriteFile(path, c.bytes());
    auto rows = Open(path, {.keepAlpha = true});
    ASSERT_EQ(rows->Info().width, c.width);
    ASSERT_EQ(rows->Info().height, c.height);
    // The size comes from the case, not from the reader, so a reader that adds alpha to an opaque
    // picture, or drops it from another, fails here before any pixel is compared.
    const int n = c.expected ? 4 : 3;
    ASSERT_EQ(rows->PixelBytes(), n);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width * n));
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      std::uint8_t* p = row.data();
      rows->Read(&p, 1);
      // Stops comparing after five wrong pixels in a picture, to keep a broken reader's output
      // short. The remaining rows are still read, so an error raised there is not hidden.
      for (int x = 0; x < c.width && wrong < 5; ++x, p += n) {
        if (c.expected) {
          const Bgra want = c.expected(x, y);
          const Bgra got{p[0], p[1], p[2], p[3]};
          if (got != want) {
            ++wrong;
            // The casts make the bytes print as numbers; a std::uint8_t would be streamed as a
            // character.
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1])
                          << " " << int(got[2]) << " " << int(got[3]) << ", want " << int(want[0])
                          << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
          }
        } else {
          const Rgb want = c.opaque(x, y);
          if (p[0] != want.b || p[1] != want.g || p[2] != want.r) {
            ++wrong;
            ADD_FAILURE() << "pixel " << x << "," << y;
          }
        }
      }
    }
  }
}

// Every picture the readers take reads the same with alpha kept: opaque ones byte for byte in
// 3-byte rows, ones with alpha as their composited rows once put over the background colour.
TEST(KeepAlpha, EveryPictureReadsAsWhenComposited) {
  // Each picture is opened twice, plainly and with alpha kept, and the two are read in step. The
  // plain rows serve as the reference, so no expected image is needed here.
  test::TempDir dir;
  std::vector<test::PictureCase> cases = test::BmpCases();
  for (auto more : {test::CodecCases(), test::WebpCases(), test::TiffCases()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  for (const test::PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The name has no extension, so it gives no hint of the format. Each case overwrites the file
    // of the one before.
    const std::string path = dir.file("picture");
    test::WriteFile(path, c.bytes);
    std::unique_ptr<PictureRows> plain, kept;
    try {
      plain = Open(path);
    } catch (const RuntimeError&) {
      continue;  // refused either way
    }
    // Whatever opens plainly must open with alpha kept too.
    ASSERT_NO_THROW(kept = Open(path, {.keepAlpha = true}));
    ASSERT_EQ(kept->Info().width, plain->Info().width);
    ASSERT_EQ(kept->Info().height, plain->Info().height);
    const auto width = static_cast<std::size_t>(plain->Info().width);
    const auto n = static_cast<std::size_t>(kept->PixelBytes());
    // The plain row has 3 bytes a pixel; the kept row has 3 or 4, so the two need separate sizes
    // and offsets.
    std::vector<std::uint8_t> a(width * 3), b(width * n);
    for (std::int32_t y = 0; y < plain->Info().height; ++y) {
      std::uint8_t* pa = a.data();
      std::uint8_t* pb = b.data();
      plain->Read(&pa, 1);
      kept->Read(&pb, 1);
      for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t k = 0; k < 3; ++k) {
          // Picks the background channel that matches byte k, as the rows run blue, green, red.
          const std::uint8_t bg = k == 0   ? kBackgroundColour.blue
                                  : k == 1 ? kBackgroundColour.green
                                           : kBackgroundColour.red;
          const int want = a[3 * x + k];
          const int got =
              n == 3 ? b[3 * x + k] : CompositeOverBackground(b[4 * x + k], b[4 * x + 3], bg);
          // Opaque rows must match exactly. With alpha one step is allowed, because compositing
          // starts here from straight colours already rounded to bytes, such as 127.5 kept as 128,
          // and then rounds again.
          ASSERT_LE(std::abs(got - want), n == 3 ? 0 : 1) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

// Resampled with alpha, a clear pixel lends no colour: red beside clear stays red, only fainter.
TEST(KeepAlpha, ResamplingWeighsColoursByTheirAlpha) {
  auto picture = Bitmap::CreateDib(2, 1, 32);
  std::uint8_t* p = picture->TopRow(0);
  // The clear pixel is white on purpose: a plain average of the two would lift blue and green to
  // about 128 and turn the red pink.
  const std::uint8_t pixels[8] = {0, 0, 255, 255, 255, 255, 255, 0};  // red, then clear white
  std::copy(std::begin(pixels), std::end(pixels), p);
  // Both pixels fall into the single one of the result.
  const auto half = ResamplePicture(*picture, 1, 1);
  const std::uint8_t* q = half->TopRow(0);
  // Weighted by alpha, blue is (0 * 255 + 255 * 0) / 255 = 0, green likewise, and red stays 255.
  // Alpha itself is averaged evenly: (255 + 0) / 2 = 127.5, rounded to 128.
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 0);
  EXPECT_EQ(q[2], 255);
  EXPECT_EQ(q[3], 128);
}

}  // namespace
}  // namespace jx::platform
