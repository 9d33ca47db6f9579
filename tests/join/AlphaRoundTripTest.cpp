// A join with a transparent background gives every input pixel back exactly, at any alpha and
// any colour, in each output that keeps alpha without loss (PNG, lossless WebP, TIFF); opaque
// pictures beside them keep alpha 255.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <array>
#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "TempDir.h"
#include "join/Join.h"

namespace jx {
namespace {

using test::Rgb;

// Low alphas are the hard ones: at alpha 1, red 200 multiplied by alpha rounds to 1 and comes back
// as 255, so a join that goes through premultiplied colour fails here.
constexpr std::array<std::uint8_t, 8> kAlphas{1, 2, 3, 10, 127, 128, 254, 255};
constexpr std::array<Rgb, 6> kColours{Rgb{0, 0, 0},      Rgb{255, 255, 255}, Rgb{7, 13, 250},
                                      Rgb{200, 100, 50}, Rgb{255, 0, 1},     Rgb{1, 254, 128}};

// Red, green, blue, alpha, top-down.
struct Rgba {
  // A size of 0 x 0 is how the readers below report failure; the size checks in the test then stop
  // it before At is called.
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  // Does not check x or y; both must lie inside the picture.
  std::array<std::uint8_t, 4> At(int x, int y) const {
    const auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

Rgba ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgba out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, the layout that At expects.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

Rgba ReadWebp(const std::string& path) {
  const auto bytes = test::ReadFile(path);
  Rgba out;
  std::uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &out.width, &out.height);
  if (rgba == nullptr) return {};
  // The decoder's buffer belongs to the caller, so the pixels are copied out before WebPFree
  // releases it.
  out.pixels.assign(rgba, rgba + static_cast<std::size_t>(out.width) * out.height * 4);
  WebPFree(rgba);
  return out;
}

// The stored samples themselves (libtiff's RGBA reading would multiply them by alpha).
Rgba ReadTiff(const std::string& path) {
  Rgba out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return out;
  std::uint32_t w = 0, h = 0;
  std::uint16_t samples = 0, bits = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  // The scanline check also turns away files with separate colour planes, whose lines hold one
  // sample per pixel: w bytes and not 4 * w.
  if (samples == 4 && bits == 8 && TIFFScanlineSize(tif) == static_cast<tmsize_t>(w) * 4) {
    out.pixels.resize(std::size_t{w} * h * 4);
    bool whole = true;
    for (std::uint32_t y = 0; y < h && whole; ++y) {
      whole = TIFFReadScanline(tif, &out.pixels[std::size_t{y} * w * 4], y) >= 0;
    }
    // The size is set only once every row has been read, so a partly read file still counts as a
    // failure.
    if (whole) {
      out.width = static_cast<int>(w);
      out.height = static_cast<int>(h);
    }
  }
  TIFFClose(tif);
  return out;
}

// Every alpha of the table with every colour, one pixel each, shifted by `shift` so that the
// two pictures differ.
std::string WriteTable(const test::TempDir& dir, const std::string& name, int shift) {
  test::PngSpec png;
  png.width = static_cast<std::int32_t>(kColours.size());
  png.height = static_cast<std::int32_t>(kAlphas.size());
  // PNG colour type 6 is RGB with alpha, so sample is asked for channels 0 to 3.
  png.colourType = 6;
  png.sample = [shift](int x, int y, int c) -> std::uint32_t {
    // Columns select the colour and rows the alpha. With a shift of 2, column 0 shows colour 2 and
    // column 4 wraps round to colour 0.
    const Rgb rgb = kColours[static_cast<std::size_t>(x + shift) % kColours.size()];
    return c == 0 ? rgb.r : c == 1 ? rgb.g : c == 2 ? rgb.b : kAlphas[static_cast<std::size_t>(y)];
  };
  const std::string path = dir.file(name);
  test::WriteFile(path, test::EncodePng(png));
  return path;
}

TEST(AlphaRoundTrip, TransparentJoinsGiveEveryPixelBackExactly) {
  test::TempDir dir;
  const std::string first = WriteTable(dir, "first.png", 0);
  const std::string second = WriteTable(dir, "second.png", 2);
  test::PngSpec opaque;
  opaque.width = 3;
  opaque.height = 8;
  // PNG colour type 2 is RGB without alpha, so any alpha in the joined file must come from the
  // join.
  opaque.colourType = 2;
  opaque.sample = [](int x, int y, int c) -> std::uint32_t {
    return static_cast<std::uint32_t>((x * 40 + y * 7 + c * 90) % 256);
  };
  const std::string third = dir.file("opaque.png");
  test::WriteFile(third, test::EncodePng(opaque));

  struct Output {
    std::string name;
    // Passed on as the request's lossless choice. Only WebP sets it here, since its lossy mode
    // would not return exact colours.
    bool lossless;
    Rgba (*read)(const std::string&);
  };
  for (const Output& output :
       {Output{"out.png", false, ReadPng}, Output{"out.webp", true, ReadWebp},
        Output{"out.tif", false, ReadTiff}}) {
    SCOPED_TRACE(output.name);
    JoinRequest request;
    request.inputs = {first, second, third};
    // The fourth value is the background's alpha; 0 makes it transparent.
    request.choices.background = {0, 0, 0, 0};
    request.lossless = output.lossless;
    request.outputFile = dir.file(output.name);
    JoinEvents events;
    const JoinResult result = Join(request, events, [] { return false; });
    ASSERT_EQ(result.failures, 0);
    const Rgba joined = output.read(request.outputFile);
    const int w = static_cast<int>(kColours.size());
    // Two tables of 6 columns and the opaque picture of 3 stand side by side, 15 x 8 in all. All
    // three are 8 high, so no background shows.
    ASSERT_EQ(joined.width, 2 * w + 3);
    ASSERT_EQ(joined.height, static_cast<int>(kAlphas.size()));
    for (int y = 0; y < joined.height; ++y) {
      for (int x = 0; x < 2 * w; ++x) {
        const int shift = x < w ? 0 : 2;
        // Undoes the shift of WriteTable: joined column 6 is column 0 of the second table, which
        // holds colour 2.
        const Rgb c = kColours[static_cast<std::size_t>(x % w + shift) % kColours.size()];
        const std::array<std::uint8_t, 4> want{c.r, c.g, c.b, kAlphas[static_cast<std::size_t>(y)]};
        EXPECT_EQ(joined.At(x, y), want) << "pixel " << x << "," << y;
      }
      for (int x = 0; x < 3; ++x) {
        // Repeats the formula of the opaque picture: x = 2, y = 7, channel 2 gives 80 + 49 + 180 =
        // 309, stored as 53.
        const auto v = [&](int c) {
          return static_cast<std::uint8_t>((x * 40 + y * 7 + c * 90) % 256);
        };
        const std::array<std::uint8_t, 4> want{v(0), v(1), v(2), 255};
        EXPECT_EQ(joined.At(2 * w + x, y), want) << "opaque pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace jx
