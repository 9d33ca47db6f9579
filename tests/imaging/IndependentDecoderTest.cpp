// Written files read back by an independent decoder (Python's PIL), so that our own reader and
// writer cannot agree on a mistake.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "BitmapSaver.h"
#include "DibFixtures.h"
#include "Python.h"
#include "TempDir.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"

namespace jx {
namespace {

// "r,g,b r,g,b ..." of every pixel, top row first, as PIL reads the file.
std::string PilPixels(const std::string& path) {
  return test::RunPython(
      "import sys; from PIL import Image; im=Image.open(sys.argv[1]);"
      " print(im.size[0], im.size[1], im.mode);"
      " print(' '.join('%d,%d,%d' % p for p in im.convert('RGB').getdata()))",
      path);
}

TEST(IndependentDecoder, ReadsEveryDepthWithTheColoursWeMatched) {
  if (!test::HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  const std::pair<std::int32_t, const char*> depths[] = {
      {Depth1Bit, "1"}, {Depth4Bit, "P"}, {Depth8Bit, "P"}, {Depth24Bit, "RGB"}};
  for (const auto& [depth, mode] : depths) {
    test::TempDir dir;
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(13, 3));  // odd width: padding at every depth
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x) {
        test::SetPixel(
            dib, x, y,
            test::Rgb{static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 120),
                      static_cast<std::uint8_t>(255 - x * 19)});
      }
    std::unique_ptr<cPalette> pal;
    ASSERT_TRUE(test::BitmapSaver().Save(dir.file("o.bmp"), dib, pal, depth, ReductionNone));
    // After the copy-back the DIB holds exactly what the file shows.
    std::ostringstream expected;
    expected << "13 3 " << mode << "\n";
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x) {
        const auto c = test::GetPixel(dib, x, y);
        expected << (x + y ? " " : "") << int(c.r) << "," << int(c.g) << "," << int(c.b);
      }
    expected << "\n";
    EXPECT_EQ(PilPixels(dir.file("o.bmp")), expected.str()) << "depth " << depth;
  }
}

}  // namespace
}  // namespace jx
