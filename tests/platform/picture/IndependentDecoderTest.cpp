// Our decodes checked against another decoder: Python's imaging library (PIL), which also
// turns photographs upright by their Exif orientation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

// PIL's decode of `in` (upright, RGB), as an Image.
Image DecodeWithPil(const std::string& python, const TempDir& dir, const std::string& in) {
  const std::string script = dir.file("decode.py"), out = dir.file("out.rgb");
  std::ofstream(script) << "import sys\n"
                           "from PIL import Image, ImageOps\n"
                           "im = ImageOps.exif_transpose(Image.open(sys.argv[1])).convert('RGB')\n"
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
                                             {"GifLocalMapInterlaced", 0}};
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
