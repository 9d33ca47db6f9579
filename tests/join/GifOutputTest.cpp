// A run whose output is named .gif writes a real GIF, read back by an independent decoder
// (Python's PIL): the picture as the bitmap of the run's depth would hold it, and at 24 bits
// the picture reduced to an optimal palette.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BitmapSaver.h"
#include "JoinFakes.h"
#include "Python.h"
#include "TempDir.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "join/host/JoinImages.h"
#include "join/output/OutputFormat.h"
#include "platform/picture/Picture.h"

using jx::test::HavePil;

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

// "width height mode format" and then every pixel as r,g,b, top row first, as PIL reads them.
std::string PilView(const std::string& path) {
  return test::RunPython(
      "import sys; from PIL import Image; im=Image.open(sys.argv[1]);"
      " print(im.size[0], im.size[1], im.mode, im.format);"
      " print(' '.join('%d,%d,%d' % p for p in im.convert('RGB').getdata()))",
      path);
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}
std::string Pixels(const std::string& text) {
  return text.substr(text.find('\n') + 1);
}

struct JoinRun {
  test::FakeHost host;
  test::FakeSource source;
  test::TempDir dir;
  void Item(const std::string& name, std::int32_t w, std::int32_t h, Rgb c, int bits) {
    source.Add(name, w, h, c, bits);
    host.items.push_back(name);
  }
  JoinResult Join(const std::string& name, bool vertical = false) {
    return JoinImages(host, source, dir.file(name), vertical);
  }
};

TEST(GifOutput, GifIsTheKindOfTheExtensionInAnyCase) {
  EXPECT_EQ(OutputKindOf("gif"), OutputKind::kGif);
  EXPECT_EQ(OutputKindOf("GIF"), OutputKind::kGif);
  EXPECT_EQ(OutputKindOf("Gif"), OutputKind::kGif);
}

TEST(GifOutput, BelowTwentyFourBitsHoldsTheBitmapsColours) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  for (int bits : {1, 4, 8}) {
    JoinRun run;
    run.Item("a", 7, 5, Rgb{200, 10, 10}, bits);
    run.Item("b", 6, 3, Rgb{30, 160, 250}, bits);
    run.Item("c", 9, 4, Rgb{120, 120, 20}, 1);
    ASSERT_EQ(run.Join("joined.gif").failures, 0) << bits;
    ASSERT_EQ(run.Join("joined.bmp").failures, 0) << bits;
    const std::string gif = PilView(run.dir.file("joined.gif"));
    const std::string bmp = PilView(run.dir.file("joined.bmp"));
    EXPECT_EQ(FirstLine(gif), "22 5 P GIF") << bits;
    // The same pixels as the bitmap of that depth, which holds the colours matched to its table.
    EXPECT_EQ(Pixels(gif), Pixels(bmp)) << bits;
  }
}

// A 24-bit picture of many colours, written as a bitmap for the run to read.
void WriteGradient(const std::string& path, std::int32_t w, std::int32_t h) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p =
          dib.DIBSectionBitsPtr() +
          static_cast<std::size_t>(y) * static_cast<std::size_t>(dib.BytesPerScanLine()) +
          3 * static_cast<std::size_t>(x);
      p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = static_cast<std::uint8_t>(x * 255 / w);
    }
  }
  ASSERT_TRUE(dib.SavePicture(path));
}

TEST(GifOutput, AtTwentyFourBitsHoldsTheAutomaticEightBitReduction) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  test::TempDir dir;
  test::FakeHost host;
  WriteGradient(dir.file("a.bmp"), 90, 60);
  WriteGradient(dir.file("b.bmp"), 40, 70);
  host.items = {dir.file("a.bmp"), dir.file("b.bmp")};
  ASSERT_EQ(JoinImages(host, dir.file("joined.gif"), false).failures, 0);
  ASSERT_EQ(JoinImages(host, dir.file("joined.bmp"), false).failures, 0);

  // What the bitmap writer makes of the 24-bit join with the automatic reduction at 8 bits.
  cDIBSection canvas;
  canvas.CreateFromPicture(*platform::LoadPicture(dir.file("joined.bmp")));
  std::unique_ptr<cPalette> palette;
  ASSERT_TRUE(test::BitmapSaver().Save(dir.file("reduced.bmp"), canvas, palette, Depth8Bit,
                                       ReductionAutomatic));
  ASSERT_GT(palette->Count(), 200);  // the gradients fill the optimal palette

  const std::string gif = PilView(dir.file("joined.gif"));
  EXPECT_EQ(FirstLine(gif), "130 70 P GIF");
  EXPECT_EQ(Pixels(gif), Pixels(PilView(dir.file("reduced.bmp"))));
  EXPECT_NE(Pixels(gif), Pixels(PilView(dir.file("joined.bmp"))));  // reduced, not true colour
}

TEST(GifOutput, APictureTooBrightForTheOptimalPaletteTakesTheHalftoneTable) {
  // 8.8 million white pixels overflow the optimal palette's sums; the GIF is still written,
  // with the halftone colours (white among them).
  JoinRun run;
  run.Item("a", 4000, 2200, Rgb{255, 255, 255}, 24);
  run.Item("b", 10, 10, Rgb{64, 128, 192}, 24);
  const JoinResult result = run.Join("joined.gif");
  EXPECT_EQ(result.failures, 0);
  EXPECT_TRUE(run.host.reports.empty());
  const auto bytes = test::ReadBytes(run.dir.file("joined.gif"));
  ASSERT_GT(bytes.size(), 13u + 768u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
  // The global table: the 5-level cube, red fastest: entry 1 is (64, 0, 0), entry 124 white.
  EXPECT_EQ(bytes[13 + 3 * 1], 64);
  EXPECT_EQ(bytes[13 + 3 * 124], 255);
  EXPECT_EQ(bytes[13 + 3 * 124 + 1], 255);
  EXPECT_EQ(bytes[13 + 3 * 124 + 2], 255);
}

TEST(GifOutput, TallVerticalRunsAreCutAtTheFormatsLimit) {
  JoinRun run;
  run.Item("a", 1, 40000, Rgb{1, 2, 3}, 8);
  run.Item("b", 1, 25535, Rgb{1, 2, 3}, 8);
  run.Item("c", 1, 30, Rgb{1, 2, 3}, 8);
  const JoinResult result = run.Join("joined.gif", true);
  EXPECT_EQ(result.failures, 0);
  ASSERT_EQ(result.filesWritten.size(), 2u);
  const auto height = [](const std::string& path) {
    const auto bytes = test::ReadBytes(path);
    EXPECT_GE(bytes.size(), 10u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "GIF");
    return bytes.size() < 10 ? 0 : bytes[8] | (bytes[9] << 8);
  };
  EXPECT_EQ(height(run.dir.file("joined-1.gif")), 65535);
  EXPECT_EQ(height(run.dir.file("joined-2.gif")), 30);
  EXPECT_FALSE(fs::exists(run.dir.file("joined.gif")));
}

TEST(GifOutput, AFileThatCannotBeMadeIsReportedAtTheEncodingStep) {
  JoinRun run;
  run.Item("a", 4, 4, Rgb{9, 9, 9}, 24);
  fs::create_directory(run.dir.file("joined.gif"));  // in the way of the file
  const JoinResult result = run.Join("joined.gif");
  EXPECT_GE(result.failures, 1);
  const auto steps = run.host.ReportSteps();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), "modJoinImages.JoinImages:308");
  EXPECT_EQ(run.host.reports.back().description, "Is a directory (joined.gif)");
  EXPECT_TRUE(fs::is_directory(run.dir.file("joined.gif")));
}

}  // namespace
}  // namespace jx
