// The file each output extension gives, checked in the written bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "BitmapSaver.h"
#include "JoinFakes.h"
#include "JpegTables.h"
#include "TempDir.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "join/host/JoinImages.h"
#include "join/host/StartJoining.h"
#include "join/output/OutputFormat.h"
#include "platform/picture/Encoders.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

// The whole extension has to match: "jpg2" and "tiff2" fall back to a bitmap, as does an empty
// extension.
TEST(OutputKindOf, FollowsTheExtensionInAnyCase) {
  struct Case {
    const char* extension;
    OutputKind kind;
  } cases[] = {
      {"jpg", OutputKind::kJpeg},  {"JPG", OutputKind::kJpeg},    {"jpeg", OutputKind::kJpeg},
      {"JpE", OutputKind::kJpeg},  {"jfif", OutputKind::kJpeg},   {"png", OutputKind::kPng},
      {"PNG", OutputKind::kPng},   {"gif", OutputKind::kGif},     {"bmp", OutputKind::kBitmap},
      {"tiff", OutputKind::kTiff}, {"TIF", OutputKind::kTiff},    {"tif", OutputKind::kTiff},
      {"", OutputKind::kBitmap},   {"jpg2", OutputKind::kBitmap}, {"tiff2", OutputKind::kBitmap},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputKindOf(c.extension), c.kind) << c.extension;
  // The largest height of a vertical part in pixels, where 0 means no limit. 65500 is libjpeg's
  // own maximum side, and 65535 is the most that GIF's 16-bit size fields can hold.
  EXPECT_EQ(VerticalLimitOf(OutputKind::kJpeg), 65500);
  EXPECT_EQ(VerticalLimitOf(OutputKind::kGif), 65535);
  EXPECT_EQ(VerticalLimitOf(OutputKind::kBitmap), 0);
  EXPECT_EQ(VerticalLimitOf(OutputKind::kPng), 0);
  EXPECT_EQ(VerticalLimitOf(OutputKind::kTiff), 0);
}

// An empty list and a depth of 0 both end at 1 bit, the lowest result. The choice is not a plain
// maximum: 2 has no output depth of its own and goes to 24 bits.
TEST(ChooseOutputDepth, TheDeepestInputDecides) {
  struct Case {
    std::vector<int> depths;
    OutputColourDepth depth;
  } cases[] = {
      {{}, Depth1Bit},     {{0}, Depth1Bit},       {{1, 1}, Depth1Bit},
      {{1, 4}, Depth4Bit}, {{4, 8, 1}, Depth8Bit}, {{2}, Depth24Bit},
      {{16}, Depth24Bit},  {{1, 32}, Depth24Bit},  {{8, 24}, Depth24Bit},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseOutputDepth(c.depths), c.depth);
}

// The unnamed namespace keeps this struct apart from the one of the same name in
// JoinImagesTest.cpp, which has different members; both can be linked into one program.
struct JoinRun {
  test::FakeHost host;
  test::FakeSource source;
  test::TempDir dir;
  void Item(const std::string& name, std::int32_t w, std::int32_t h, Rgb c, int bits = 24) {
    source.Add(name, w, h, c, bits);
    host.items.push_back(name);
  }
  JoinResult Join(const std::string& name, bool vertical = false) {
    return JoinImages(host, source, dir.file(name), vertical);
  }
};

// Tells the format by the leading bytes, without looking at the name. Each branch checks the
// length before it indexes, so a short file ends as "other".
std::string Signature(const std::string& path) {
  const auto bytes = test::ReadBytes(path);
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P') return "png";
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "jpeg";
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return "bmp";
  if (bytes.size() >= 6 && std::string(bytes.begin(), bytes.begin() + 4) == "GIF8") return "gif";
  return "other";
}

// The extension is used in any case but kept as given in the file name, since the result is looked
// up under c.name. "dib" is not a listed kind and gets the bitmap fallback.
TEST(JoinOutput, TheContentMatchesTheExtension) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"joined.jpg", "jpeg"}, {"joined.JPG", "jpeg"},  {"joined.jpeg", "jpeg"},
      {"joined.jpe", "jpeg"}, {"joined.JFIF", "jpeg"}, {"joined.png", "png"},
      {"joined.gif", "gif"},  {"joined.bmp", "bmp"},   {"joined.dib", "bmp"},
  };
  for (const auto& c : cases) {
    JoinRun run;
    run.Item("a", 5, 3, Rgb{1, 2, 3});
    run.Item("b", 4, 6, Rgb{100, 2, 3});
    EXPECT_EQ(run.Join(c.name).failures, 0);
    EXPECT_EQ(Signature(run.dir.file(c.name)), c.content) << c.name;
  }
}

// Rows run from top to bottom with 3 bytes per pixel and no padding, so a sample lies at (y *
// width + x) * 3 + channel. Both sides stay 0 when the file cannot be opened.
struct DecodedJpeg {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

DecodedJpeg DecodeJpeg(const std::string& path) {
  DecodedJpeg out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // through it.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  // jpeg_read_header fills in a default output colour space, so this has to come after it, and
  // before jpeg_start_decompress, which fixes the output format.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  out.width = static_cast<int>(d.output_width);
  out.height = static_cast<int>(d.output_height);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // output_scanline moves on with each row read, so the target address is worked out afresh on
  // every pass.
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(d.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return out;
}

TEST(JoinOutput, JpegIsWrittenAtQuality85) {
  JoinRun run;
  run.Item("a", 40, 30, Rgb{90, 160, 30});
  run.Join("joined.jpg");
  const DecodedJpeg jpeg = DecodeJpeg(run.dir.file("joined.jpg"));
  // The quality shows in the quantisation tables stored in the file. Comparing these gives an
  // exact answer, which decoded pixels would not.
  const std::vector<int> expected = test::StandardJpegTables(85);
  EXPECT_EQ(test::JpegFileTables(run.dir.file("joined.jpg")), expected);
  EXPECT_NE(test::StandardJpegTables(75), expected);  // the check can tell qualities apart
  EXPECT_EQ(jpeg.width, 40);
  EXPECT_EQ(jpeg.height, 30);
}

TEST(JoinOutput, JpegCarriesTheColoursOfTheRunsDepth) {
  // Two 1-bit inputs: the run is black and white, so a dark red shows as black and a light
  // one as white, exactly as the bitmap at that depth would hold them.
  JoinRun run;
  run.Item("a", 16, 16, Rgb{200, 10, 10}, 1);
  run.Item("b", 16, 16, Rgb{250, 200, 200}, 1);
  run.Join("joined.jpg");
  const DecodedJpeg jpeg = DecodeJpeg(run.dir.file("joined.jpg"));
  ASSERT_EQ(jpeg.width, 32);
  auto at = [&](int x, int y, int ch) {
    return jpeg.rgb[(static_cast<std::size_t>(y) * 32 + x) * 3 + ch];
  };
  // Columns 4 and 28 lie well inside the two 16-pixel halves, away from the seam. JPEG is lossy,
  // so black and white are allowed to be off by 8 levels.
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_LE(at(4, 8, ch), 8) << ch;
    EXPECT_GE(at(28, 8, ch), 247) << ch;
  }
}

TEST(JoinOutput, PngHoldsTheRunsDepth) {
  struct Case {
    int inputBits;
    int pngBitDepth;
    int colourType;  // 3 palette, 2 RGB
  } cases[] = {{1, 1, 3}, {4, 4, 3}, {8, 8, 3}, {24, 8, 2}};
  for (const auto& c : cases) {
    JoinRun run;
    run.Item("a", 9, 5, Rgb{30, 60, 90}, c.inputBits);
    run.Join("joined.png");
    const auto bytes = test::ReadBytes(run.dir.file("joined.png"));
    // The 8-byte signature, the length and type of the first chunk (4 + 4) and width and height (4
    // + 4) come first. That puts the bit depth at byte 24 and the colour type at 25. The depth
    // counts per channel, so a 24-bit picture shows 8.
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], c.pngBitDepth) << c.inputBits;
    EXPECT_EQ(bytes[25], c.colourType) << c.inputBits;
  }
}

TEST(JoinOutput, TallJpegRunsAreCutAtTheFormatsLimit) {
  JoinRun run;
  // 40000 + 25500 = 65500 lands exactly on the limit and still fits; the 30 rows after it open a
  // second part.
  run.Item("a", 1, 40000, Rgb{1, 2, 3});
  run.Item("b", 1, 25500, Rgb{1, 2, 3});
  run.Item("c", 1, 30, Rgb{1, 2, 3});
  const JoinResult result = run.Join("joined.jpg", true);
  EXPECT_EQ(result.failures, 0);
  ASSERT_EQ(result.filesWritten.size(), 2u);
  EXPECT_EQ(DecodeJpeg(run.dir.file("joined-1.jpg")).height, 65500);
  EXPECT_EQ(DecodeJpeg(run.dir.file("joined-2.jpg")).height, 30);
  EXPECT_FALSE(fs::exists(run.dir.file("joined.jpg")));
}

// Picture files on disk at a depth, read through the real picture services.
void WriteBitmapAt(const std::string& path, std::int32_t depth) {
  // The ASSERT macros return without a value, so they need a void function. A failure here leaves
  // this helper but not the test that called it.
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(6, 4));
  std::fill_n(dib.DIBSectionBitsPtr(), dib.BytesPerScanLine() * 4, std::uint8_t{200});
  std::unique_ptr<cPalette> palette;
  ASSERT_TRUE(test::BitmapSaver().Save(path, dib, palette, depth, ReductionNone));
}

// Goes through StartJoining with real files instead of the fake source, so the depths come from
// the headers on disk. The output name is not passed in: the result turns up as joined.bmp in
// host.folder.
TEST(JoinOutput, FilesOnDiskGiveTheDepthOfTheDeepest) {
  struct Case {
    std::vector<std::pair<const char*, std::int32_t>> inputs;  // name, depth (-1: a JPEG)
    int fileBits;
  } cases[] = {
      {{{"a.bmp", Depth1Bit}, {"b.bmp", Depth4Bit}}, 4},
      {{{"a.bmp", Depth1Bit}, {"b.bmp", Depth1Bit}}, 1},
      {{{"a.bmp", Depth8Bit}, {"b.bmp", Depth1Bit}}, 8},
      {{{"a.bmp", Depth8Bit}, {"b.jpg", -1}}, 24},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::FakeHost host;
    host.folder = dir.path().string();
    for (const auto& [name, depth] : c.inputs) {
      const std::string path = dir.file(name);
      if (depth < 0) {
        auto picture = test::SolidPicture(6, 4, Rgb{9, 99, 199});
        platform::WriteJpeg(*picture, path, 90);
      } else {
        WriteBitmapAt(path, depth);
      }
      host.items.push_back(path);
    }
    const auto outcome = StartJoining(host);
    EXPECT_EQ(outcome.failures, 0);
    const auto file = test::BmpFile::Read(dir.file("joined.bmp"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bits, c.fileBits) << c.inputs[0].first << " + " << c.inputs[1].first;
    // Two pictures of 6 pixels side by side: both inputs were really read and placed.
    EXPECT_EQ(file->width, 12);
  }
}

TEST(JoinOutput, NothingOfARunLandsInTheTemporaryFolder) {
  test::TempDir temp;
  const char* names[] = {"TMPDIR", "TEMP", "TMP"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // The value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer that getenv returned. nullopt records that the variable was not set at all.
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    setenv(n, temp.path().c_str(), 1);
  }
  for (const char* out : {"joined.bmp", "joined.jpg", "joined.png"}) {
    // At full size 20 + 9000 + 9000 = 18020 is too wide for one part, so the run is split. At 30%
    // it is 6 + 2700 + 2700 = 5406 and stays whole. Both ways of writing are covered for each
    // format.
    for (bool reduced : {false, true}) {
      JoinRun run;
      run.host.reduced = reduced;
      run.host.slider = 30;
      run.Item("a", 20, 10, Rgb{1, 2, 3}, 8);
      run.Item("b", 9000, 10, Rgb{4, 5, 6});
      run.Item("c", 9000, 10, Rgb{7, 8, 9});
      run.Join(out);
    }
  }
  // The environment belongs to the whole process, so it is put back for the tests that run later.
  // A variable that was unset is removed again, as an empty value would not be the same.
  for (std::size_t i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace jx
