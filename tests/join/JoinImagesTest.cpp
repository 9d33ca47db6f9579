/*
 * Runs whole joins over one-colour pictures that exist only as table entries, and checks the
 * output file, the reports and the folder left behind. JoinRun ties a fake host, a fake source and
 * a temporary folder together; a test adds items, sets host fields, calls Join and often decodes
 * the bitmap with BmpFile. Since each picture has one colour, a few pixels show where it was
 * drawn. The tests that stop a run do so by counting pending-events calls, so they depend on where
 * the join makes them. The step numbers in expected reports tell which stage failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "JoinFakes.h"
#include "TempDir.h"
#include "join/host/JoinImages.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::BmpFile;
using test::kBackground;
using test::Rgb;

constexpr Rgb kRed{200, 10, 10};
constexpr Rgb kGreen{10, 200, 10};
constexpr Rgb kBlue{10, 10, 200};

// One run of the join on pictures held in memory, writing into a private folder.
struct JoinRun {
  test::FakeHost host;
  test::FakeSource source;
  test::TempDir dir;

  JoinResult Join(const std::string& name, bool vertical) {
    return JoinImages(host, source, dir.file(name), vertical);
  }
  // Registers the picture and queues it. A name put straight into host.items instead is unknown to
  // the source, and its probe raises file not found.
  void Item(const std::string& name, std::int32_t w, std::int32_t h, Rgb c, int bits = 24) {
    source.Add(name, w, h, c, bits);
    host.items.push_back(name);
  }
  // Sorted because a directory is listed in no set order. Leftovers show up here too, so comparing
  // the whole list also proves that no partial file stayed.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Side by side the widths add and the larger height counts: 100 + 60 by 80. Stacked it is 100 by
// 50 + 80. The points sit at corners of both pictures and in the area the smaller one leaves open.
TEST(JoinImages, DrawsEachPictureAtItsPlaceOnTheBackground) {
  struct Probe {
    std::int32_t x, y;
    Rgb colour;
  };
  struct Case {
    bool vertical;
    std::int32_t width, height;
    std::vector<Probe> probes;
  } cases[] = {
      {false,
       160,
       80,
       {{0, 0, kRed},
        {99, 49, kRed},
        {100, 0, kGreen},
        {159, 79, kGreen},
        {0, 50, kBackground},
        {99, 79, kBackground}}},
      {true,
       100,
       130,
       {{0, 0, kRed},
        {99, 49, kRed},
        {0, 50, kGreen},
        {59, 129, kGreen},
        {60, 50, kBackground},
        {99, 129, kBackground}}},
  };
  for (const auto& c : cases) {
    JoinRun run;
    run.Item("a.bmp", 100, 50, kRed);
    run.Item("b.bmp", 60, 80, kGreen);
    const JoinResult result = run.Join("joined.bmp", c.vertical);
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.filesWritten, std::vector<std::string>{run.dir.file("joined.bmp")});
    const auto file = BmpFile::Read(run.dir.file("joined.bmp"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bits, 24);
    EXPECT_EQ(file->width, c.width);
    EXPECT_EQ(file->height, c.height);
    for (const auto& p : c.probes) {
      EXPECT_EQ(file->At(p.x, p.y), p.colour) << (c.vertical ? "v " : "h ") << p.x << "," << p.y;
    }
    EXPECT_EQ(run.source.loads, 2);   // each picture decoded once
    EXPECT_EQ(run.source.probes, 2);  // and its header read once
  }
}

// The depth given to Item reaches the join only through Probe, as the rows are 24-bit in every
// case. Inputs of 1, 4 or 8 bits keep the deepest of them, while a 2, 16, 24 or 32 among them
// leads to a 24-bit file.
TEST(JoinImages, TheDeepestInputDecidesTheDepth) {
  struct Case {
    std::vector<int> depths;
    int fileBits;
  } cases[] = {
      {{1, 4}, 4}, {{1, 1}, 1}, {{8, 8}, 8}, {{1, 16}, 24}, {{8, 24}, 24}, {{32}, 24}, {{2}, 24},
  };
  for (const auto& c : cases) {
    JoinRun run;
    for (std::size_t i = 0; i < c.depths.size(); ++i) {
      run.Item("p" + std::to_string(i) + ".bmp", 3, 2, kRed, c.depths[i]);
    }
    run.Join("joined.bmp", false);
    const auto file = BmpFile::Read(run.dir.file("joined.bmp"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bits, c.fileBits) << c.depths.size() << " inputs, first " << c.depths[0];
  }
}

// The missing picture takes no room: widths 10 and 6 make 16, and the next picture starts at
// column 10. Its one report comes from step 138, where headers are read.
TEST(JoinImages, AnUnreadableItemIsReportedOnceAndSkipped) {
  JoinRun run;
  run.Item("a.bmp", 10, 4, kRed);
  run.host.items.push_back("missing.bmp");
  run.Item("b.bmp", 6, 4, kGreen);
  const JoinResult result = run.Join("joined.bmp", false);
  // When its header is read, and not again when the run reaches its place.
  EXPECT_EQ(run.host.ReportSteps(), std::vector<std::string>{"modJoinImages.JoinImages:138"});
  EXPECT_EQ(result.failures, 1);
  const auto file = BmpFile::Read(run.dir.file("joined.bmp"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width, 16);  // no second copy of the picture before it
  EXPECT_EQ(file->At(10, 0), kGreen);
  EXPECT_NE(run.host.reports[0].description.find("missing.bmp"), std::string::npos);

  // At reduced size the placing step is 204.
  JoinRun reduced;
  reduced.host.reduced = true;
  reduced.host.slider = 50;
  reduced.host.items.push_back("missing.bmp");
  reduced.Item("b.bmp", 6, 4, kGreen);
  reduced.Join("joined.bmp", true);
  EXPECT_EQ(reduced.host.ReportSteps(), std::vector<std::string>{"modJoinImages.JoinImages:138"});
  const auto small = BmpFile::Read(reduced.dir.file("joined.bmp"));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 3);
  EXPECT_EQ(small->height, 2);
}

TEST(JoinImages, EachUnreadableFileIsReportedOncePerRun) {
  for (const bool reduced : {false, true}) {
    JoinRun run;
    run.host.reduced = reduced;
    run.host.slider = 50;
    std::vector<std::string> bad;
    // Nine unreadable names, with a good picture after numbers 0, 3 and 6. Reports have to come in
    // item order, since the nth report is matched with the nth bad name.
    for (int i = 0; i < 9; ++i) {
      bad.push_back("bad" + std::to_string(i) + ".bmp");
      run.host.items.push_back(bad.back());
      if (i % 3 == 0) run.Item("good" + std::to_string(i) + ".bmp", 4, 4, kRed);
    }
    const JoinResult result = run.Join("joined.bmp", false);
    EXPECT_EQ(result.failures, 9) << reduced;
    ASSERT_EQ(run.host.reports.size(), 9u) << reduced;
    for (std::size_t i = 0; i < bad.size(); ++i) {
      EXPECT_NE(run.host.reports[i].description.find(bad[i]), std::string::npos) << reduced;
    }
  }
}

// Pictures whose file is replaced by another picture just after its header is read.
class ReplacingSource : public test::FakeSource {
 public:
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> replaced;  // the new size
  // Takes the answer before changing the entry: the join plans with the old size while a later
  // Open makes rows of the new one. A failing probe raises first and leaves the entry alone.
  platform::PictureInfo Probe(const std::string& path) override {
    const platform::PictureInfo info = FakeSource::Probe(path);
    if (const auto it = replaced.find(path); it != replaced.end()) {
      pictures[path].width = it->second.first;
      pictures[path].height = it->second.second;
    }
    return info;
  }
};

// A replacement that is smaller, larger or just one row taller is refused; one of the same 6 x 4
// is drawn.
TEST(JoinImages, AFileReplacedByAnotherSizeIsReportedAndLeavesTheBackground) {
  struct Case {
    bool reduced;
    std::int32_t width, height;  // of the picture that replaces b.bmp (planned 6 x 4)
    bool reported;
  } cases[] = {
      {false, 3, 2, true}, {false, 12, 8, true}, {false, 6, 5, true},
      {true, 3, 2, true},  {false, 6, 4, false},  // the same size draws as planned
  };
  for (const auto& c : cases) {
    test::FakeHost host;
    ReplacingSource source;
    test::TempDir dir;
    host.reduced = c.reduced;
    host.slider = 50;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
      source.Add(name, 6, 4, std::string(name) == "b.bmp" ? kGreen : kRed);
      host.items.push_back(name);
    }
    source.replaced["b.bmp"] = {c.width, c.height};
    const JoinResult result = JoinImages(host, source, dir.file("joined.bmp"), false);
    const auto what = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(result.filesWritten.size(), 1u) << what;
    const auto file = BmpFile::Read(dir.file("joined.bmp"));
    ASSERT_TRUE(file);
    // Planned width of one picture: 6, or 3 at half size. The output stays three of these wide,
    // and the middle one belongs to b.bmp.
    const std::int32_t side = c.reduced ? 3 : 6;
    EXPECT_EQ(file->width, 3 * side) << what;  // as planned
    EXPECT_EQ(file->At(0, 0), kRed);
    EXPECT_EQ(file->At(2 * side, 0), kRed);
    if (!c.reported) {
      EXPECT_TRUE(host.reports.empty()) << what;
      EXPECT_EQ(file->At(side, 0), kGreen);
      continue;
    }
    ASSERT_EQ(host.reports.size(), 1u) << what;
    // The mismatch is found when the picture is placed, which is step 204 at reduced size and 220
    // at full size.
    EXPECT_EQ(host.ReportSteps()[0],
              c.reduced ? "modJoinImages.JoinImages:204" : "modJoinImages.JoinImages:220");
    EXPECT_NE(host.reports[0].description.find("b.bmp"), std::string::npos) << what;
    EXPECT_EQ(result.failures, 1);
    // Nothing of the other picture in its place, not even in a corner.
    for (std::int32_t y = 0; y < file->height; ++y) {
      for (std::int32_t x = side; x < 2 * side; ++x) {
        ASSERT_EQ(file->At(x, y), test::kBackground) << what << " at " << x << "," << y;
      }
    }
  }
}

// The header reads well, so the picture keeps its planned place: 4 + 5 + 2 = 11 columns, with 4 to
// 8 left as background and the blue one starting at 9.
TEST(JoinImages, PixelsThatFailToDecodeLeaveTheBackground) {
  JoinRun run;
  run.Item("a.bmp", 4, 4, kRed);
  run.Item("bad.bmp", 5, 4, kGreen);
  run.source.pictures["bad.bmp"].loadFails = true;
  run.Item("c.bmp", 2, 4, kBlue);
  run.Join("joined.bmp", false);
  EXPECT_EQ(run.host.ReportSteps(), std::vector<std::string>{"modJoinImages.JoinImages:220"});
  const auto file = BmpFile::Read(run.dir.file("joined.bmp"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width, 11);
  EXPECT_EQ(file->At(3, 3), kRed);
  EXPECT_EQ(file->At(4, 0), kBackground);
  EXPECT_EQ(file->At(8, 3), kBackground);
  EXPECT_EQ(file->At(9, 0), kBlue);
}

// With no header read there is no size to plan, so no file is made, not even one of plain
// background.
TEST(JoinImages, NothingReadableWritesNothing) {
  JoinRun run;
  run.host.items = {"gone1.bmp", "gone2.bmp"};
  const JoinResult result = run.Join("joined.bmp", false);
  EXPECT_TRUE(result.filesWritten.empty());
  EXPECT_EQ(result.failures, 2);  // each file once
  EXPECT_TRUE(run.Files().empty());
}

// Three strips of 6000 make 18000, more than one part takes; two fit, giving parts of 12000 and
// 6000. The old joined.bmp has to be gone afterwards, as the folder may hold nothing but the two
// parts.
TEST(JoinImages, WideStripsBecomeNumberedParts) {
  JoinRun run;
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) run.Item(n, 6000, 2, kRed);
  std::ofstream(run.dir.file("joined.bmp")) << "old output";
  const JoinResult result = run.Join("joined.bmp", false);
  EXPECT_EQ(result.filesWritten,
            (std::vector<std::string>{run.dir.file("joined-1.bmp"), run.dir.file("joined-2.bmp")}));
  EXPECT_EQ(run.Files(), (std::vector<std::string>{"joined-1.bmp", "joined-2.bmp"}));
  EXPECT_EQ(BmpFile::Read(run.dir.file("joined-1.bmp"))->width, 12000);
  EXPECT_EQ(BmpFile::Read(run.dir.file("joined-2.bmp"))->width, 6000);
}

TEST(JoinImages, AnExistingOutputIsReplaced) {
  JoinRun run;
  run.Item("a.bmp", 3, 3, kRed);
  std::ofstream(run.dir.file("joined.bmp")) << std::string(5000, 'x');
  run.Join("joined.bmp", false);
  // A row of 3 pixels takes 9 bytes, padded to 12, so the file has 54 + 36 = 90 bytes. The old one
  // had 5000, so a tail left of it would show in the size.
  EXPECT_EQ(fs::file_size(run.dir.file("joined.bmp")), 54u + 12u * 3u);
}

TEST(JoinImages, ProgressCountsPicturesAndNamesTheFile) {
  JoinRun run;
  for (const char* n : {"/in/a.bmp", "/in/b.bmp", "/in/c.bmp"}) run.Item(n, 2, 2, kRed);
  run.Join("joined.bmp", false);
  // One update per picture, at a third, two thirds and all of 100. The last is compared exactly
  // because a run has to end on 100 and not just near it; the text carries the file name without
  // its folder.
  ASSERT_EQ(run.host.progress.size(), 3u);
  EXPECT_NEAR(run.host.progress[0].first, 100.0 / 3, 1e-9);
  EXPECT_NEAR(run.host.progress[1].first, 200.0 / 3, 1e-9);
  EXPECT_EQ(run.host.progress[2].first, 100.0);
  EXPECT_EQ(run.host.progress[2].second, "Processing: c.bmp");
  EXPECT_GE(run.host.events, 3);
  // The join leaves the pointer busy when it returns.
  EXPECT_TRUE(run.host.busyPointer);
}

TEST(JoinImages, AStopKeepsWrittenPartsAndLeavesNothingElse) {
  JoinRun run;
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) run.Item(n, 6000, 2, kRed);
  // Pending events: the start, one per probe (4), then one per picture: stop at picture 4.
  run.host.stopAtEvent = 1 + 4 + 4;
  const JoinResult result = run.Join("joined.bmp", false);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.filesWritten, std::vector<std::string>{run.dir.file("joined-1.bmp")});
  EXPECT_EQ(run.Files(), std::vector<std::string>{"joined-1.bmp"});
  EXPECT_EQ(result.failures, 0);

  JoinRun early;
  early.Item("a.bmp", 2, 2, kRed);
  early.host.stopAtEvent = 1;
  EXPECT_TRUE(early.Join("joined.bmp", false).stopped);
  EXPECT_TRUE(early.Files().empty());

  // Between matching the colours and encoding a JPEG: the file is never begun.
  for (const char* out : {"joined.jpg", "joined.png"}) {
    JoinRun encoding;
    encoding.Item("a.bmp", 2, 2, kRed, 8);
    encoding.host.stopAtEvent = 1 + 1 + 1 + 1;  // start, probe, picture, before encoding
    const JoinResult r = encoding.Join(out, false);
    EXPECT_TRUE(r.stopped) << out;
    EXPECT_TRUE(r.filesWritten.empty()) << out;
    EXPECT_TRUE(encoding.Files().empty()) << out;
  }
}

// The window's map goes beside the output, named after it, and only with a whole output: a
// stopped run leaves the old map as it was.
TEST(JoinImages, AMapGoesBesideTheOutputAndOnlyWithIt) {
  JoinRun run;
  run.Item("a.bmp", 3, 2, kRed);
  run.Item("b.bmp", 4, 5, kGreen);
  run.host.layout.mapFormat = MapFormat::kCss;
  run.Join("joined.bmp", false);
  EXPECT_EQ(run.Files(), (std::vector<std::string>{"joined.bmp", "joined.css"}));
  std::ifstream css(run.dir.file("joined.css"));
  const std::string text((std::istreambuf_iterator<char>(css)), std::istreambuf_iterator<char>());
  // Picture b follows a, which is 3 wide, so its offset is -3px; 4 and 5 are its own width and
  // height.
  EXPECT_NE(text.find(".b {\n  background-image: url(\"joined.bmp\");\n  background-position: "
                      "-3px 0;\n  width: 4px;\n  height: 5px;\n}"),
            std::string::npos)
      << text;

  JoinRun stopped;
  for (const char* n : {"a.bmp", "b.bmp"}) stopped.Item(n, 2, 2, kRed);
  stopped.host.layout.mapFormat = MapFormat::kTexturePacker;
  std::ofstream(stopped.dir.file("joined.json")) << "old map";
  // The sum is 5, so neither joined.png nor a new map is written and the old joined.json keeps its
  // text.
  stopped.host.stopAtEvent = 1 + 2 + 2;  // the start, the probes, then at the second picture
  EXPECT_TRUE(stopped.Join("joined.png", false).stopped);
  EXPECT_EQ(stopped.Files(), std::vector<std::string>{"joined.json"});
  std::ifstream old(stopped.dir.file("joined.json"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()),
            "old map");
}

// Three pictures make two parts, and each fails on its own: the second is still tried after the
// first has been reported. A bitmap is reported at other steps than the encoded formats: 294
// against 308 for a single file, and 248 and 320 against 262 and 334 for parts.
TEST(JoinImages, WriteFailuresAreReportedAtTheirPlaceInTheRun) {
  struct Case {
    const char* name;
    int pictures;
    std::vector<std::string> steps;
  } cases[] = {
      {"joined.bmp", 1, {"modJoinImages.JoinImages:294"}},
      {"joined.jpg", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.png", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.bmp", 3, {"modJoinImages.JoinImages:248", "modJoinImages.JoinImages:320"}},
      {"joined.jpg", 3, {"modJoinImages.JoinImages:262", "modJoinImages.JoinImages:334"}},
  };
  for (const auto& c : cases) {
    JoinRun run;
    for (int i = 0; i < c.pictures; ++i) run.Item("p" + std::to_string(i), 6000, 2, kRed);
    const JoinResult result =
        JoinImages(run.host, run.source, run.dir.file("no-such-folder/") + c.name, false);
    EXPECT_EQ(run.host.ReportSteps(), c.steps) << c.name << " x" << c.pictures;
    EXPECT_TRUE(result.filesWritten.empty());
    EXPECT_TRUE(run.Files().empty());
  }
}

}  // namespace
}  // namespace jx
