// Runs whose output is named .jxl, .avif or .heic/.heif write JPEG XL, AVIF and HEIC files that
// other programs open: lossless ones give every pixel and its alpha back exactly (through our
// readers and through djxl, avifdec and heif-convert where installed), lossy ones come back
// close and open in libvips, and tall runs are cut into parts at the formats' limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ColourProfiles.h"
#include "PictureFixtures.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "join/Join.h"
#include "join/output/OutputFormat.h"
#include "platform/files/StagedFile.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Joins generated PNGs, or feeds rows straight to an encoder, then reads the files back to check
// their sizes, pixels and profiles. Inputs and Strip put the sources in a test's temporary
// directory, JoinTo runs the join, and Pixels flattens a picture into one packed byte vector, so
// that two pictures compare value by value. The expected pixels of the joins come from a PNG made
// by the same join, so a difference points at the format's writing or reading rather than at the
// layout. Checks through outside programs run only where those are installed.
struct Format {
  const char* extension;
  OutputKind kind;
  const char* tool;  // the other program's decoder, to a PNG: its command before the two paths
};

// The tests loop over this table, so a new row enters them all. The extension alone picks the
// format in a join; `kind` serves the profile test, which makes its encoder directly.
const Format kFormats[] = {
    {"jxl", OutputKind::kJxl, "djxl"},
    {"avif", OutputKind::kAvif, "avifdec"},
    {"heic", OutputKind::kHeic, "heif-convert"},
};

// Every pixel, blue-green-red-alpha, read with its alpha kept (opaque pictures give 255).
std::vector<std::uint8_t> Pixels(const std::string& path, int& w, int& h) {
  // Without keepAlpha the transparent joins could not be compared on their fourth byte.
  const auto rows = platform::Open(path, {.keepAlpha = true});
  w = rows->Info().width;
  h = rows->Info().height;
  const auto n = static_cast<std::size_t>(rows->PixelBytes());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * n), all;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out[] = {row.data()};
    rows->Read(out, 1);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &row[static_cast<std::size_t>(x) * n];
      // The fourth byte is read only when a pixel has four. With three it would belong to the next
      // pixel, and at the end of the row lie outside the buffer. Giving 255 instead keeps four
      // bytes a pixel in every result, whatever the file stores.
      all.insert(all.end(), {p[0], p[1], p[2], n == 4 ? p[3] : std::uint8_t{255}});
    }
  }
  return all;
}

// Two pictures with alpha from 0 to 255 in every colour, and one opaque picture.
std::vector<std::string> Inputs(const test::TempDir& dir) {
  std::vector<std::string> paths;
  for (int k = 0; k < 3; ++k) {
    test::PngSpec png;
    png.width = 23 + k;
    // The heights are 19, 15 and 11, so in a row the shorter pictures leave space that the
    // background has to fill.
    png.height = 19 - k * 4;
    png.colourType = k == 2 ? 2 : 6;
    png.sample = [k](int x, int y, int c) -> std::uint32_t {
      // Alpha wraps at 256: in the first picture it is 0 at (0, 0), where the colours are 0, 90
      // and 180, and (242 + 234) % 256 = 220 at the last pixel (22, 18).
      if (c == 3) return static_cast<std::uint32_t>((x * 11 + y * 13 + k) % 256);
      return static_cast<std::uint32_t>((x * 40 + y * 7 + c * 90 + k * 30) % 256);
    };
    paths.push_back(dir.file("in" + std::to_string(k) + ".png"));
    test::WriteFile(paths.back(), test::EncodePng(png));
  }
  return paths;
}

JoinResult JoinTo(const std::vector<std::string>& inputs, const std::string& output,
                  bool transparent, bool lossless, int quality = kJpegQuality) {
  JoinRequest request;
  request.inputs = inputs;
  // All four values are zero, alpha included. Without the flag the request keeps its default
  // background.
  if (transparent) request.choices.background = {0, 0, 0, 0};
  request.lossless = lossless;
  request.quality = quality;
  request.outputFile = output;
  JoinEvents events;
  return Join(request, events, [] { return false; });
}

// Decodes `path` to `png` with the format's own tool; false when the tool is not installed.
bool DecodeWithTool(const Format& format, const std::string& path, const std::string& png) {
  if (!test::HaveTool(format.tool)) return false;
  const std::string command = std::string(format.tool) + " " + test::ShellQuote(path) + " " +
                              test::ShellQuote(png) + " >/dev/null 2>&1";
  // A failed run is recorded here but the function still returns true, so the caller goes on to
  // read a PNG that may not exist. False means only that nothing was checked.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return true;
}

TEST(ModernOutput, EachIsTheKindOfItsExtensionsAndCutsAt16383) {
  for (const auto& [extension, kind] :
       std::vector<std::pair<std::string, OutputKind>>{{"jxl", OutputKind::kJxl},
                                                       {"JXL", OutputKind::kJxl},
                                                       {"avif", OutputKind::kAvif},
                                                       {"AVIF", OutputKind::kAvif},
                                                       {"heic", OutputKind::kHeic},
                                                       {"heif", OutputKind::kHeic},
                                                       {"HEIC", OutputKind::kHeic}}) {
    EXPECT_EQ(OutputKindOf(extension), kind) << extension;
    EXPECT_EQ(VerticalLimitOf(kind), 16383) << extension;
    EXPECT_TRUE(HoldsAlpha(kind)) << extension;
  }
  // "hif" is read as HEIF but never chosen for writing.
  EXPECT_EQ(OutputKindOf("hif"), OutputKind::kBitmap);
}

TEST(ModernOutput, LosslessTransparentJoinsComeBackExactlyHereAndInTheFormatsOwnTools) {
  test::TempDir dir;
  const auto inputs = Inputs(dir);
  ASSERT_EQ(JoinTo(inputs, dir.file("reference.png"), true, false).failures, 0);
  int rw = 0, rh = 0;
  const auto reference = Pixels(dir.file("reference.png"), rw, rh);
  // The pictures stand side by side, 72 pixels wide in all.
  ASSERT_EQ(rw, 23 + 24 + 25);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = dir.file(std::string("joined.") + format.extension);
    ASSERT_EQ(JoinTo(inputs, path, true, true).failures, 0);
    // The third input is opaque, yet the joined file must still be stored with an alpha channel.
    EXPECT_EQ(platform::ProbePicture(path).bitsPerPixel, 32);
    int w = 0, h = 0;
    EXPECT_EQ(Pixels(path, w, h), reference);
    const std::string png = path + ".png";
    if (DecodeWithTool(format, path, png)) {
      EXPECT_EQ(Pixels(png, w, h), reference);
    }
  }
}

// Lossless with a profile: the profile is in the file as given and the pixels are still exact
// (a HEIC then describes its green-blue-red coding beside the profile).
TEST(ModernOutput, LosslessWithAProfileKeepsTheProfileAndEveryPixel) {
  test::TempDir dir;
  const auto profile = std::make_shared<const std::vector<std::uint8_t>>(test::AdobeRgbProfile());
  constexpr std::int32_t kW = 21, kH = 13;
  std::vector<std::uint8_t> expected;
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = dir.file(std::string("profiled.") + format.extension);
    {
      // The inner block ends the encoder and the staged file before the picture is probed and read
      // by its path.
      platform::StagedFile file(path);
      EncoderSetup setup{file, kW, kH, 32, {}, -1, Depth24Bit, kJpegQuality, true, profile};
      auto encoder = FactsOf(format.kind).makeEncoder(setup);
      std::vector<std::uint8_t> row(kW * 4);
      expected.clear();
      for (std::int32_t y = 0; y < kH; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
          // The values wrap at 256 and fill alpha as well as colour. At x = 6, y = 7 the alpha
          // byte is i = 27: 783 + 497 = 1280, which wraps to 0, while the first colour byte there
          // is 169. Colour under full transparency must therefore survive too.
          row[i] = static_cast<std::uint8_t>(i * 29 + static_cast<std::size_t>(y) * 71);
        }
        expected.insert(expected.end(), row.begin(), row.end());
        const std::uint8_t* rows[] = {row.data()};
        // The same row buffer is refilled for the next y, so the encoder must be done with these
        // bytes when Write returns.
        encoder->Write(rows, 1);
      }
      // Finish comes before Commit, so that whatever the encoder still has to write is in the file
      // when it is committed.
      encoder->Finish();
      file.Commit();
    }
    const platform::PictureInfo info = platform::ProbePicture(path);
    ASSERT_NE(info.colour.icc, nullptr);
    EXPECT_TRUE(*info.colour.icc == *profile);
    int w = 0, h = 0;
    EXPECT_EQ(Pixels(path, w, h), expected);
  }
}

TEST(ModernOutput, LossyJoinsComeBackCloseAndOpenInLibvips) {
  test::TempDir dir;
  std::vector<std::string> inputs;
  for (int k = 0; k < 2; ++k) {
    test::PngSpec png;
    png.width = 48;
    png.height = 32;
    png.sample = [k](int x, int y, int c) -> std::uint32_t {
      return static_cast<std::uint32_t>(40 + x * 2 + y * (c + 1) + k * 50);
    };
    inputs.push_back(dir.file("smooth" + std::to_string(k) + ".png"));
    test::WriteFile(inputs.back(), test::EncodePng(png));
  }
  ASSERT_EQ(JoinTo(inputs, dir.file("reference.png"), false, false).failures, 0);
  int rw = 0, rh = 0;
  const auto reference = Pixels(dir.file("reference.png"), rw, rh);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    std::uintmax_t sizes[2] = {};
    for (const int quality : {20, 95}) {
      const std::string path =
          dir.file("q" + std::to_string(quality) + "." + std::string(format.extension));
      ASSERT_EQ(JoinTo(inputs, path, false, false, quality).failures, 0);
      // The comparison serves as the index: quality 20 fills sizes[0] and 95 fills sizes[1], for
      // the check after the loop that the higher quality gives the larger file.
      sizes[quality == 95] = fs::file_size(path);
      int w = 0, h = 0;
      const auto back = Pixels(path, w, h);
      // Equal sizes are required before the loop below, which indexes both vectors with one
      // counter.
      ASSERT_EQ(back.size(), reference.size());
      double error = 0;
      for (std::size_t i = 0; i < back.size(); ++i) error += std::abs(back[i] - reference[i]);
      // The mean is taken over four bytes a pixel. Where both pictures are opaque the alpha bytes
      // add no error but still count in the divisor, so a limit of 12 allows a mean of 16 over the
      // colour bytes alone.
      EXPECT_LT(error / static_cast<double>(back.size()), quality == 95 ? 2.0 : 12.0) << quality;
      if (test::HaveTool("vipsheader")) {
        const test::ToolResult header = test::RunToolIn("vipsheader", dir, {path});
        EXPECT_EQ(header.status, 0) << header.err;
        EXPECT_NE(header.out.find("96x32"), std::string::npos) << header.out;
      }
      const std::string png = path + ".png";
      if (DecodeWithTool(format, path, png)) {
        EXPECT_EQ(platform::ProbePicture(png).width, 96);
      }
    }
    EXPECT_LT(sizes[0], sizes[1]);
  }
}

// A plain PNG of 2 x height pixels.
std::string Strip(const test::TempDir& dir, const std::string& name, std::int32_t height) {
  test::PngSpec png;
  png.width = 2;
  png.height = height;
  png.sample = [](int, int y, int c) -> std::uint32_t {
    // The remainder keeps each sample within a byte: at most 199 + 3 = 202, however tall the
    // strip.
    return static_cast<std::uint32_t>(y % 200 + c);
  };
  const std::string path = dir.file(name + ".png");
  test::WriteFile(path, test::EncodePng(png));
  return path;
}

TEST(ModernOutput, TallVerticalRunsAreCutAtTheLimitAndALargerPictureIsRefused) {
  test::TempDir dir;
  // The first two strips add up to exactly 16383 rows, which must still fit in one part; the 30
  // rows of the third then make the second part.
  const std::vector<std::string> strips = {Strip(dir, "a", 10000), Strip(dir, "b", 6383),
                                           Strip(dir, "c", 30)};
  // One row more than the limit, in a single picture.
  const std::string tall = Strip(dir, "tall", 16384);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string ext = std::string(".") + format.extension;
    JoinRequest request;
    request.inputs = strips;
    request.vertical = true;
    request.outputFile = dir.file("joined" + ext);
    JoinEvents events;
    const JoinResult result = Join(request, events, [] { return false; });
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.filesWritten.size(), 2u);
    EXPECT_EQ(platform::ProbePicture(dir.file("joined-1" + ext)).height, 16383);
    EXPECT_EQ(platform::ProbePicture(dir.file("joined-2" + ext)).height, 30);
    // A run cut into parts writes only the numbered names, not the plain one that was asked for.
    EXPECT_FALSE(fs::exists(dir.file("joined" + ext)));

    // A picture too tall for the format: refused before it is decoded, nothing written.
    request.inputs = {tall};
    request.outputFile = dir.file("large" + ext);
    // The request is reused, so this run is vertical as well.
    const JoinResult refused = Join(request, events, [] { return false; });
    EXPECT_NE(refused.refusal.find("16383"), std::string::npos) << refused.refusal;
    EXPECT_TRUE(refused.filesWritten.empty());
    EXPECT_FALSE(fs::exists(dir.file("large" + ext)));
  }
}

}  // namespace
}  // namespace jx
