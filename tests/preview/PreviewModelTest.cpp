// What the preview says about a run before it is made: sizes, totals, warnings, cached headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ColourProfiles.h"
#include "ScrolledPage.h"
#include "TempDir.h"
#include "platform/picture/Encoders.h"
#include "preview/PreviewModel.h"
#include "preview/ProbeCache.h"

namespace jx::preview {
namespace {

// Headers by name; a name not in the map cannot be read.
ProbeFunction FakeProbe(std::map<std::string, platform::PictureInfo> sizes) {
  return [sizes = std::move(sizes)](const std::string& path) {
    const auto found = sizes.find(path);
    if (found == sizes.end()) RaiseForFile(err::kInvalidPicture, path);
    return found->second;
  };
}

JoinRequest Input(std::vector<std::string> paths, const std::string& output,
                  bool vertical = false) {
  JoinRequest input;
  input.inputs = std::move(paths);
  input.outputFile = "/out/" + output;
  input.vertical = vertical;
  return input;
}

TEST(PreviewModel, JoinCutIntoPartsByTheFormatLimit) {
  const auto probe = FakeProbe({{"a.png", {6000, 100, 24}},
                                {"b.png", {6000, 80, 24}},
                                {"c.png", {6000, 120, 8}},
                                {"d.png", {3000, 90, 24}}});
  const PreviewSummary s =
      MakePreview(Input({"a.png", "b.png", "c.png", "d.png"}, "joined.png"), probe);
  EXPECT_EQ(s.title, "Preview: 12000 \u00D7 100, 9000 \u00D7 120");
  EXPECT_EQ(s.totals, "4 pictures, 2 files");
  EXPECT_EQ(s.fileLines, (std::vector<std::string>{
                             "joined-1.png: 12000 \u00D7 100 pixels, 24 bits, PNG, 2 pictures",
                             "joined-2.png: 9000 \u00D7 120 pixels, 24 bits, PNG, 2 pictures"}));
  // The width limit is the program's default for any part, not the PNG format's.
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"The output is cut into 2 files: any part may "
                                                  "be at most 16383 pixels wide unless a part "
                                                  "size is chosen."}));

  // A vertical JPEG is cut by its own height limit; a grid grows across, so it is cut there.
  JoinRequest tall = Input({"a.png", "a.png"}, "joined.jpg", true);
  const auto tallProbe = FakeProbe({{"a.png", {100, 40000, 24}}});
  EXPECT_EQ(MakePreview(tall, tallProbe).warnings.front(),
            "The output is cut into 2 files: a JPEG part may be at most 65500 pixels tall.");
  tall.choices.perFile = 1;
  EXPECT_EQ(MakePreview(tall, tallProbe).warnings.front(),
            "The output is cut into 2 files: at most 1 picture a file, and a JPEG part may be at "
            "most 65500 pixels tall.");
}

TEST(PreviewModel, UnreadablePictureIsMarkedWhereItWouldGo) {
  const auto probe = FakeProbe({{"a.bmp", {40, 30, 24}}, {"c.bmp", {20, 50, 8}}});
  JoinRequest input = Input({"a.bmp", "broken.bmp", "c.bmp"}, "joined.bmp");
  input.choices.gap = 5;
  const PreviewSummary s = MakePreview(input, probe);
  EXPECT_EQ(s.title, "Preview: 65 \u00D7 50");
  EXPECT_EQ(s.totals, "2 pictures, 1 file");
  ASSERT_EQ(s.warnings.size(), 1u);
  // The reason is the run's own report of the header, the file named once.
  const std::string report = s.run.probes[1].error->Description();
  ASSERT_EQ(report.substr(report.size() - 13), " (broken.bmp)");
  EXPECT_EQ(s.warnings[0],
            "Cannot be read, left out: broken.bmp: " + report.substr(0, report.size() - 13));
  EXPECT_EQ(s.warnings[0].find("broken.bmp"), s.warnings[0].rfind("broken.bmp"));
  ASSERT_EQ(s.leftOut.size(), 1u);
  EXPECT_EQ(s.leftOut[0].index, 1u);
  EXPECT_EQ(s.leftOut[0].canvas, 0);
  EXPECT_EQ(s.leftOut[0].x, 40);  // where the first picture ends
  EXPECT_EQ(s.leftOut[0].y, 0);
  EXPECT_EQ(s.leftOut[0].length, 30);  // as tall as that picture

  // Nothing readable: no file, and the title says so.
  const PreviewSummary none = MakePreview(Input({"broken.bmp"}, "joined.bmp"), probe);
  EXPECT_EQ(none.title, "Preview: nothing to join");
  EXPECT_EQ(none.totals, "0 pictures, 0 files");
  EXPECT_EQ(none.leftOut.at(0).canvas, -1);
}

TEST(PreviewModel, WarningsCollapseToOneLineWithCounts) {
  std::map<std::string, platform::PictureInfo> sizes{{"a.png", {9000, 40, 24}},
                                                     {"b.png", {9000, 40, 24}}};
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::size_t warnings;
    std::string line;
  };
  std::vector<std::string> forty = {"a.png"};
  for (int i = 0; i < 40; ++i) forty.push_back("missing" + std::to_string(i) + ".png");
  std::vector<std::string> fortyCut = forty;
  fortyCut.push_back("b.png");
  const Case cases[] = {
      {"none", {"a.png"}, 0, ""},
      {"one, as it is", {"a.png", "missing.png"}, 1, ""},
      {"forty left out", forty, 40, "40 warnings: 40 pictures left out."},
      {"cut and left out", fortyCut, 41, "41 warnings: cut into 2 files, 40 pictures left out."},
  };
  for (const Case& c : cases) {
    const PreviewSummary s = MakePreview(Input(c.inputs, "joined.png"), FakeProbe(sizes));
    ASSERT_EQ(s.warnings.size(), c.warnings) << c.what;
    EXPECT_EQ(s.warningLine, c.warnings == 1 ? s.warnings.front() : c.line) << c.what;
    EXPECT_EQ(s.warningLine.find('\n'), std::string::npos) << c.what;
  }
}

TEST(PreviewModel, OutputTooLargeForItsFormat) {
  // A vertical WebP is cut below 16384 pixels tall, but one picture wider than that cannot be
  // written: the run refuses it before decoding, and the preview says so, naming the picture.
  // A bitmap past 2 GiB is refused by the plan itself; bitmaps that pass it together are cut.
  const auto probe = FakeProbe({{"wide.png", {20000, 10, 24}},
                                {"huge.png", {60000, 60000, 24}},
                                {"photo.jpg", {5640, 3172, 24}}});
  const PreviewSummary webp = MakePreview(Input({"wide.png"}, "joined.webp", true), probe);
  EXPECT_EQ(webp.warnings, (std::vector<std::string>{
                               "Cannot be joined: wide.png is 20000 by 10 pixels, but a WebP "
                               "holds at most 16383 pixels a side."}));
  const PreviewSummary bmp = MakePreview(Input({"huge.png"}, "joined.bmp"), probe);
  EXPECT_EQ(bmp.warnings,
            (std::vector<std::string>{"Left out: huge.png: Picture too large (joined.bmp)"}));
  const PreviewSummary photos =
      MakePreview(Input(std::vector<std::string>(130, "photo.jpg"), "joined.bmp", true), probe);
  EXPECT_EQ(photos.totals, "130 pictures, 4 files");
  EXPECT_EQ(photos.warnings,
            (std::vector<std::string>{
                "The output is cut into 4 files: a BMP part holds at most 2 GiB of pixels."}));
  JoinRequest counted = Input(std::vector<std::string>(130, "photo.jpg"), "joined.bmp", true);
  counted.choices.perFile = 50;
  EXPECT_EQ(MakePreview(counted, probe).warnings,
            (std::vector<std::string>{"The output is cut into 4 files: at most 50 pictures a "
                                      "file, and a BMP part holds at most 2 GiB of pixels."}));
}

TEST(PreviewModel, StitchedCapturesShowThePage) {
  test::TempDir dir;
  test::PageContent content;
  content.height = 700;
  const test::Captures page =
      test::Capture(test::DrawContent(content), test::DrawBar(content.width, 36, 3, 90),
                    test::DrawBar(content.width, 24, 4, 180), 220, {0, 110, 230, 530});
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < page.shots.size(); ++i) {
    paths.push_back(dir.file("shot" + std::to_string(i) + ".png"));
    platform::WritePng(*page.shots[i].ToBitmap(), paths.back());
  }
  JoinRequest input = Input(paths, "joined.png", true);
  input.choices.stitch = true;
  const PreviewSummary s =
      MakePreview(input, [](const std::string& path) { return platform::ProbePicture(path); });
  // Three captures give the page down to row 390 of its content; the fourth is joined whole.
  const std::int32_t width = page.page.width;
  EXPECT_EQ(s.title,
            "Preview: " + std::to_string(width) + " \u00D7 " + std::to_string(36 + 390 + 24 + 220));
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{"Not stitched: shot2.png and shot3.png: no overlap found."}));

  // Told to stop, the analysis gives no plan.
  StitchReading stop;
  stop.goOn = [] { return false; };
  EXPECT_TRUE(MakePreview(
                  input, [](const std::string& path) { return platform::ProbePicture(path); }, stop)
                  .stopped);
}

TEST(ProbeCache, ReadsEachVersionOfAFileOnce) {
  test::TempDir dir;
  const std::string path = dir.file("a.bmp");
  std::ofstream(path) << "1234";
  int calls = 0;
  ProbeCache cache([&](const std::string& p) {
    ++calls;
    std::error_code missing;
    const auto size = static_cast<std::int32_t>(std::filesystem::file_size(p, missing));
    if (size > 6) Raise(err::kInvalidPicture);
    return platform::PictureInfo{size, 1, 24};
  });
  EXPECT_EQ(cache.Probe(path).width, 4);
  EXPECT_EQ(cache.Probe(path).width, 4);
  EXPECT_EQ(calls, 1);
  std::ofstream(path) << "123456789";  // a new version, whose header fails
  EXPECT_THROW(cache.Probe(path), RuntimeError);
  EXPECT_THROW(cache.Probe(path), RuntimeError);
  EXPECT_EQ(calls, 2);
  // A file that cannot be looked at is asked about every time.
  EXPECT_NO_THROW(cache.Probe(dir.file("missing")));
  EXPECT_NO_THROW(cache.Probe(dir.file("missing")));
  EXPECT_EQ(cache.Reads(), 4);
}

// The preview says which colours a file is in when it keeps the pictures' profile, and which
// pictures' profiles cannot be used.
TEST(PreviewModel, NamesTheColoursOfTheOutputAndUnusableProfiles) {
  platform::PictureInfo tagged{40, 30, 24};
  tagged.colour.icc = std::make_shared<const std::vector<std::uint8_t>>(test::AdobeRgbProfile());
  platform::PictureInfo garbage{40, 30, 24};
  garbage.colour.icc = std::make_shared<const std::vector<std::uint8_t>>(300, 0x5A);
  const auto probe = FakeProbe({{"a.png", tagged}, {"b.png", tagged}, {"c.png", garbage}});
  const PreviewSummary kept = MakePreview(Input({"a.png", "b.png"}, "joined.png"), probe);
  ASSERT_EQ(kept.fileLines.size(), 1u);
  EXPECT_NE(kept.fileLines[0].find("2 pictures, in "), std::string::npos) << kept.fileLines[0];
  EXPECT_TRUE(kept.warnings.empty());
  // A profile that cannot be used counts as sRGB: the other picture's is still kept.
  const PreviewSummary mixed = MakePreview(Input({"a.png", "c.png"}, "joined.png"), probe);
  ASSERT_EQ(mixed.warnings.size(), 1u);
  EXPECT_EQ(mixed.warnings[0].rfind("Colours read as sRGB: c.png: ", 0), 0u) << mixed.warnings[0];
}

}  // namespace
}  // namespace jx::preview
