// A run whose output is named .webp writes a real WebP (read back by libwebp and, where it is
// installed, by dwebp): lossy at the host's quality or lossless, within the format's 16383
// pixels a side.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdlib>
#include <filesystem>

#include "JoinFakes.h"
#include "TempDir.h"
#include "join/host/JoinImages.h"
#include "join/output/OutputFormat.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

// The pictures live in the fake source and only the joined file reaches the disk, in the temporary
// folder.
struct JoinRun {
  test::FakeHost host;
  test::FakeSource source;
  test::TempDir dir;
  // The name has to go to both the source and the host, since the host's list tells the run what
  // to join and the source supplies the pixels. The order of calls is the order of the pictures in
  // the join.
  void Item(const std::string& name, std::int32_t w, std::int32_t h, Rgb c, int bits = 24) {
    source.Add(name, w, h, c, bits);
    host.items.push_back(name);
  }
  JoinResult Join(const std::string& name, bool vertical = false) {
    return JoinImages(host, source, dir.file(name), vertical);
  }
};

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool lossless = false;
};

// Bytes that libwebp cannot read give a width and height of 0 and no pixels, so a broken file
// fails the size checks in the tests instead of crashing them.
Decoded DecodeWebp(const std::string& path) {
  const auto bytes = test::ReadBytes(path);
  Decoded d;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return d;
  // In libwebp's features, format 1 is lossy and 2 is lossless.
  d.lossless = features.format == 2;
  std::uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &d.width, &d.height);
  if (rgb == nullptr) return {};
  // Three bytes a pixel with no padding between rows. The copy must come before WebPFree, as the
  // buffer belongs to libwebp.
  d.rgb.assign(rgb, rgb + std::size_t(d.width) * d.height * 3);
  WebPFree(rgb);
  return d;
}

TEST(WebpOutput, WebpIsTheKindOfItsExtensionAndCutsAt16383) {
  EXPECT_EQ(OutputKindOf("webp"), OutputKind::kWebp);
  EXPECT_EQ(OutputKindOf("WebP"), OutputKind::kWebp);
  EXPECT_EQ(VerticalLimitOf(OutputKind::kWebp), 16383);
}

// Side by side, the widths add up (30 + 12 = 42) and the taller picture gives the height (26). The
// low quality is written first, so the smaller first size shows that the host's number reaches the
// encoder.
TEST(WebpOutput, LossyAtTheHostsQualityOrLossless) {
  JoinRun run;
  run.Item("a", 30, 20, Rgb{200, 40, 10});
  run.Item("b", 12, 26, Rgb{10, 90, 220});
  std::uintmax_t sizes[2] = {};
  int i = 0;
  for (const int quality : {5, 100}) {
    run.host.quality = quality;
    ASSERT_EQ(run.Join("joined.webp").failures, 0);
    const Decoded d = DecodeWebp(run.dir.file("joined.webp"));
    ASSERT_EQ(d.width, 42);
    ASSERT_EQ(d.height, 26);
    EXPECT_FALSE(d.lossless);
    sizes[i++] = fs::file_size(run.dir.file("joined.webp"));
  }
  EXPECT_LT(sizes[0], sizes[1]);

  run.host.lossless = true;
  ASSERT_EQ(run.Join("joined.webp").failures, 0);
  const Decoded d = DecodeWebp(run.dir.file("joined.webp"));
  ASSERT_EQ(d.width, 42);
  EXPECT_TRUE(d.lossless);
  // Pixel (35, 25) starts at byte (25 * 42 + 35) * 3 = 3255. Exact colours can be compared here
  // because this file is lossless.
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &d.rgb[(std::size_t(y) * d.width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (Rgb{200, 40, 10}));
  // The second picture covers columns 30 to 41, and row 25 is its last.
  EXPECT_EQ(at(35, 25), (Rgb{10, 90, 220}));
  EXPECT_EQ(at(5, 24), (Rgb{240, 240, 240}));  // the background below the shorter picture

  if (std::system("command -v dwebp >/dev/null 2>&1") == 0) {
    const std::string command =
        "dwebp -quiet '" + run.dir.file("joined.webp") + "' -o '" + run.dir.file("check.png") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

// 10000 + 6383 is exactly 16383, so the first two pictures still share a file and the third starts
// another. With two parts the names are numbered and the plain name is not written.
TEST(WebpOutput, TallVerticalRunsAreCutAtTheFormatsLimit) {
  JoinRun run;
  run.Item("a", 2, 10000, Rgb{1, 2, 3});
  run.Item("b", 2, 6383, Rgb{1, 2, 3});
  run.Item("c", 2, 30, Rgb{1, 2, 3});
  const JoinResult result = run.Join("joined.webp", true);
  EXPECT_EQ(result.failures, 0);
  ASSERT_EQ(result.filesWritten.size(), 2u);
  EXPECT_EQ(DecodeWebp(run.dir.file("joined-1.webp")).height, 16383);
  EXPECT_EQ(DecodeWebp(run.dir.file("joined-2.webp")).height, 30);
  EXPECT_FALSE(fs::exists(run.dir.file("joined.webp")));
}

TEST(WebpOutput, AHorizontalStripAtTheLimitIsOneWebp) {
  JoinRun run;
  run.Item("a", 10000, 2, Rgb{1, 2, 3});
  run.Item("b", 6383, 2, Rgb{1, 2, 3});
  const JoinResult result = run.Join("joined.webp");
  EXPECT_EQ(result.failures, 0);
  EXPECT_EQ(DecodeWebp(run.dir.file("joined.webp")).width, 16383);
}

// One pixel over the limit refuses the whole run: the small picture listed first is not loaded or
// written either. A refusal is told apart from a failure, so the failure count and the reports
// stay empty.
TEST(WebpOutput, APictureLargerThanTheFormatIsRefusedBeforeItIsDecoded) {
  JoinRun run;
  run.Item("b", 2, 2, Rgb{9, 9, 9});
  run.Item("a", 2, 16384, Rgb{9, 9, 9});  // a part of its own, too tall for any WebP
  const JoinResult result = run.Join("joined.webp");
  EXPECT_EQ(result.refusal, "a is 2 by 16384 pixels, but a WebP holds at most 16383 pixels a side");
  EXPECT_EQ(result.failures, 0);
  EXPECT_TRUE(run.host.reports.empty());
  EXPECT_EQ(run.source.loads, 0);
  EXPECT_TRUE(result.filesWritten.empty());
  EXPECT_FALSE(fs::exists(run.dir.file("joined.webp")));
}

}  // namespace
}  // namespace jx
