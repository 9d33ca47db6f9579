// Our decodes checked against other decoders: Python's imaging library (PIL), which also turns
// photographs upright by their Exif orientation, and the codec libraries' own tools.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

// A Python with PIL, or "" when the machine has none.
std::string PythonWithPil() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

// PIL's decode of `in` (upright, RGB), as an Image. PIL turns a TIFF upright by its orientation
// tag while loading it, and the Exif orientation of other files when asked (`transpose`).
Image DecodeWithPil(const std::string& python, const TempDir& dir, const std::string& in,
                    bool transpose = true) {
  const std::string script = dir.file("decode.py"), out = dir.file("out.rgb");
  std::ofstream(script) << "import sys\n"
                           "from PIL import Image, ImageOps\n"
                           "im = Image.open(sys.argv[1])\n"
                           "im.load()\n"
                        << (transpose ? "im = ImageOps.exif_transpose(im)\n" : "")
                        << "im = im.convert('RGB')\n"
                           "open(sys.argv[2], 'wb').write(b'%d %d\\n' % im.size + im.tobytes())\n";
  const std::string command = python + " '" + script + "' '" + in + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream raw(out, std::ios::binary);
  Image image;
  raw >> image.width >> image.height;
  raw.get();
  image.pixels.resize(std::size_t(image.width) * image.height);
  raw.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size() * 3));
  return image;
}

Image ImageOf(const platform::Bitmap& b) {
  return MakeImage(b.Width(), b.Height(), [&](int x, int y) {
    const std::uint8_t* p = b.TopRow(y) + 3 * x;
    return Rgb{p[2], p[1], p[0]};
  });
}

TEST(IndependentDecoder, AgreesWithPil) {
  const std::string python = PythonWithPil();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (python3-pil) is not installed";
  static_assert(sizeof(Rgb) == 3);
  // Lossy pictures must match exactly: PIL decodes JPEG with the same library and settings.
  // PIL takes the high byte of 16-bit samples where we round, hence one step for those.
  const std::map<std::string, int> wanted = {{"JpegProgressive420", 0},
                                             {"JpegExifOrientation6Progressive420", 0},
                                             {"JpegExifOrientation5", 0},
                                             {"JpegExifOrientation7", 0},
                                             {"JpegExifOrientation8", 0},
                                             {"JpegExifOrientation3", 0},
                                             {"JpegGreyscale", 0},
                                             {"PngRgb8Interlaced", 0},
                                             {"PngRgb16", 1},
                                             {"PngPalette2Interlaced", 0},
                                             {"GifInterlaced", 0},
                                             {"GifLocalMapInterlaced", 0},
                                             // PIL reads index i of a GIF without a colour
                                             // map as grey level i: our ramp at 8 bits.
                                             {"GifNoColourMapCodeSize8", 0},
                                             {"GifCodeSize9", 0},
                                             {"GifCodeSize10", 0},
                                             {"GifCodeSize11", 0}};
  TempDir dir;
  int checked = 0;
  for (const PictureCase& c : CodecCases()) {
    const auto it = wanted.find(c.name);
    if (it == wanted.end()) continue;
    const std::string path = dir.file(c.name);
    WriteFile(path, c.bytes);
    const Image theirs = DecodeWithPil(python, dir, path);
    ASSERT_GT(theirs.width, 0) << "PIL could not decode " << c.name;
    EXPECT_EQ(ComparePixels(*platform::LoadPicture(path), theirs, it->second), "") << c.name;
    ++checked;
  }
  EXPECT_EQ(checked, int(wanted.size()));
}

}  // namespace
}  // namespace jx::test

namespace jx::test {
namespace {

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

PictureCase CaseNamed(const std::vector<PictureCase>& cases, const std::string& name) {
  for (const PictureCase& c : cases) {
    if (c.name == name) return c;
  }
  ADD_FAILURE() << "no case " << name;
  return {};
}

// Each case decoded by the other program into a file that our own PNG, TIFF or netpbm-free
// readers take (a PNG), then compared with our decode of the original.
struct ToolCheck {
  std::string name;
  int tolerance;
};

void CompareThroughTool(
    const std::vector<PictureCase>& cases, const std::vector<ToolCheck>& checks,
    const std::string& extension,
    const std::function<std::string(const std::string&, const std::string&)>& command) {
  TempDir dir;
  for (const ToolCheck& check : checks) {
    const PictureCase c = CaseNamed(cases, check.name);
    if (c.bytes.empty()) continue;
    const std::string in = dir.file(c.name + extension), out = dir.file(c.name + ".png");
    WriteFile(in, c.bytes);
    ASSERT_TRUE(RunQuietly(command(in, out))) << command(in, out);
    // A PNG with alpha is composited over the background by our PNG reader, as ours are.
    EXPECT_EQ(ComparePixels(*platform::LoadPicture(in), ImageOf(*platform::LoadPicture(out)),
                            check.tolerance),
              "")
        << c.name;
  }
}

// dwebp applies no Exif orientation and decodes no animation: plain pictures only.
TEST(IndependentDecoder, WebpAgreesWithDwebp) {
  if (!HaveTool("dwebp")) GTEST_SKIP() << "dwebp (package webp) is not installed";
  CompareThroughTool(
      WebpCases(),
      {{"WebpLossy", 0}, {"WebpLossless", 0}, {"WebpLosslessAlpha", 0}, {"WebpLossyAlpha", 0}},
      ".webp", [](const std::string& in, const std::string& out) {
        return "dwebp '" + in + "' -o '" + out + "'";
      });
}

// heif-convert applies the rotation and mirroring; deeper pictures come out as 16-bit PNGs,
// which round where libheif's own reduction to 8 bits truncates.
TEST(IndependentDecoder, HeifAgreesWithHeifConvert) {
  if (!HaveTool("heif-convert")) {
    GTEST_SKIP() << "heif-convert (package libheif-examples) is not installed";
  }
  CompareThroughTool(HeifCases(),
                     {{"HeicLossy", 0},
                      {"HeicOddSize", 0},
                      {"Heic10Bit", 1},
                      {"HeicAlpha", 1},
                      {"HeicOrientation2", 0},
                      {"HeicOrientation6", 0},
                      {"HeicOrientation8", 0},
                      {"AvifLossy", 0},
                      {"AvifOrientation6", 0},
                      {"AvifOrientation6TurnBeforeStoredSize", 0},
                      {"AvifOrientation7TurnBeforeStoredSize", 0}},
                     ".heic", [](const std::string& in, const std::string& out) {
                       return "heif-convert '" + in + "' '" + out + "'";
                     });
}

// tiffcp rewrites each file as plain strips, which PIL decodes with its own code (turned
// upright by the orientation tag).
TEST(IndependentDecoder, TiffAgreesWithTiffcpAndPil) {
  const std::string python = PythonWithPil();
  if (!HaveTool("tiffcp") || python.empty()) {
    GTEST_SKIP() << "tiffcp (libtiff-tools) or python3 with PIL is not installed";
  }
  const std::vector<PictureCase> cases = TiffCases();
  TempDir dir;
  for (const std::string name :
       {"TiffRgb8Lzw", "TiffRgb8TiledDeflate", "TiffRgb8Tiled", "TiffRgb16", "TiffGrey4",
        "TiffBilevelMinIsWhite", "TiffPalette4", "TiffPalette8", "TiffCmyk8", "TiffOrientation3",
        "TiffOrientation6", "TiffOrientation8", "TiffTwoPagesShowsFirst"}) {
    const PictureCase c = CaseNamed(cases, name);
    const std::string in = dir.file(name + ".tif"), strips = dir.file(name + "-strips.tif");
    WriteFile(in, c.bytes);
    ASSERT_TRUE(RunQuietly("tiffcp -c none -s -r 1 '" + in + ",0' '" + strips + "'")) << name;
    const Image theirs = DecodeWithPil(python, dir, strips, false);
    ASSERT_GT(theirs.width, 0) << "PIL could not decode " << name;
    // PIL takes the high byte of 16-bit samples where we round.
    EXPECT_EQ(ComparePixels(*platform::LoadPicture(in), theirs, name == "TiffRgb16" ? 1 : 0), "")
        << name;
  }
}

// PIL reads 12-bit grey (unpacking the samples itself) but no other depth libtiff's RGBA
// conversion leaves to us: its samples, scaled to 8 bits, are our pixels.
TEST(IndependentDecoder, TiffTwelveBitGreyAgreesWithPil) {
  const std::string python = PythonWithPil();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (python3-pil) is not installed";
  const PictureCase c = CaseNamed(TiffCases(), "TiffGrey12");
  TempDir dir;
  const std::string in = dir.file("grey12.tif"), script = dir.file("grey12.py"),
                    out = dir.file("grey12.rgb");
  WriteFile(in, c.bytes);
  std::ofstream(script)
      << "import sys\n"
         "from PIL import Image\n"
         "im = Image.open(sys.argv[1])\n"
         "assert im.mode == 'I;16'\n"
         "grey = [(v * 255 + 2047) // 4095 for v in im.getdata()]\n"
         "open(sys.argv[2], 'wb').write(bytes(g for v in grey for g in (v, v, v)))\n";
  ASSERT_TRUE(RunQuietly(python + " '" + script + "' '" + in + "' '" + out + "'"));
  const std::vector<std::uint8_t> theirs = ReadFile(out);
  const auto ours = platform::LoadPicture(in);
  ASSERT_EQ(theirs.size(), std::size_t(ours->Width()) * ours->Height() * 3);
  const Image image = MakeImage(ours->Width(), ours->Height(), [&](int x, int y) {
    const std::uint8_t* p = &theirs[(std::size_t(y) * ours->Width() + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  });
  EXPECT_EQ(ComparePixels(*ours, image), "");
}

// Every TIFF that libtiff's own whole-picture conversion to RGBA reads (top row first) gives
// its pixels, composited as ours are: our reading by strips, rows and tiles places them alike.
TEST(IndependentDecoder, TiffAgreesWithLibtiffsWholePictureReading) {
  TempDir dir;
  int checked = 0;
  for (const PictureCase& c : TiffCases()) {
    const std::string path = dir.file(c.name + ".tif");
    WriteFile(path, c.bytes);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr) << c.name;
    std::uint32_t width = 0, height = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    const bool read =
        orientation == ORIENTATION_TOPLEFT &&
        TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1) != 0;
    TIFFClose(tif);
    if (!read) continue;  // a depth or layout it does not take
    const Image theirs = MakeImage(int(width), int(height), [&](int x, int y) {
      const std::uint32_t p = raster[std::size_t(y) * width + std::size_t(x)];
      const int a = int(TIFFGetA(p));
      // Colours come multiplied by alpha.
      auto over = [a](std::uint32_t v) {
        return std::uint8_t(std::min(255, int(v) + (240 * (255 - a) + 127) / 255));
      };
      return Rgb{over(TIFFGetR(p)), over(TIFFGetG(p)), over(TIFFGetB(p))};
    });
    EXPECT_EQ(ComparePixels(*platform::LoadPicture(path), theirs), "") << c.name;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace jx::test
