// What a run does to the files around its output: the old output is kept until a complete
// successor replaces it, inputs are read before a part of the same name replaces them, partial
// files of killed runs are cleared, and names as long as the system takes still work.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FileSizeLimit.h"
#include "JoinFakes.h"
#include "TempDir.h"
#include "join/host/JoinImages.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

constexpr Rgb kRed{200, 10, 10};
constexpr Rgb kGreen{10, 200, 10};
constexpr Rgb kBlue{10, 10, 200};
constexpr Rgb kYellow{220, 200, 20};

struct JoinRun {
  test::FakeHost host;
  test::FakeSource source;
  test::TempDir dir;

  void Item(const std::string& name, std::int32_t w, std::int32_t h, Rgb c) {
    source.Add(name, w, h, c);
    host.items.push_back(name);
  }
  JoinResult Join(const std::string& target) { return JoinImages(host, source, target, false); }
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(JoinFiles, AWriteThatFailsKeepsTheOldOutput) {
  struct Case {
    const char* name;
    int pictures;  // three give two parts
    std::vector<std::string> steps;
  } cases[] = {
      {"joined.png", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.jpg", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.bmp", 1, {"modJoinImages.JoinImages:294"}},
      {"joined.gif", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.webp", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.tif", 1, {"modJoinImages.JoinImages:308"}},
      {"joined.tiff", 3, {"modJoinImages.JoinImages:262", "modJoinImages.JoinImages:334"}},
      {"joined.bmp", 3, {"modJoinImages.JoinImages:248", "modJoinImages.JoinImages:320"}},
      {"joined.png", 3, {"modJoinImages.JoinImages:262", "modJoinImages.JoinImages:334"}},
  };
  for (const auto& c : cases) {
    JoinRun run;
    for (int i = 0; i < c.pictures; ++i) run.Item("p" + std::to_string(i), 6000, 2, kRed);
    const std::string old = run.dir.file(c.name);
    std::ofstream(old) << "the user's own file";
    JoinResult result;
    {
      const test::FileSizeLimit full(16);  // no format's header fits
      result = run.Join(old);
    }
    EXPECT_EQ(run.host.ReportSteps(), c.steps) << c.name << " x" << c.pictures;
    // Every format says it in the same words: the system's reason and the file.
    for (std::size_t k = 0; k < run.host.reports.size(); ++k) {
      const std::string file =
          c.pictures == 1 ? std::string(c.name)
                          : "joined-" + std::to_string(k + 1) + std::string(c.name).substr(6);
      EXPECT_EQ(run.host.reports[k].description, "File too large (" + file + ")") << c.name;
    }
    EXPECT_TRUE(result.filesWritten.empty()) << c.name;
    EXPECT_EQ(Contents(old), "the user's own file") << c.name << " x" << c.pictures;
    EXPECT_EQ(Names(run.dir.path()), std::vector<std::string>{c.name}) << c.name;
  }
}

TEST(JoinFiles, AFolderInTheWayIsNamedInTheSameWordsForEveryFormat) {
  for (const char* name :
       {"joined.bmp", "joined.jpg", "joined.png", "joined.gif", "joined.webp", "joined.tif"}) {
    JoinRun run;
    run.Item("p", 40, 20, kRed);
    fs::create_directory(run.dir.file(name));
    run.Join(run.dir.file(name));
    ASSERT_EQ(run.host.reports.size(), 1u) << name;
    EXPECT_EQ(run.host.reports[0].description, "Is a directory (" + std::string(name) + ")");
    EXPECT_TRUE(fs::is_directory(run.dir.file(name)));
  }
}

TEST(JoinFiles, APipeUnderTheOutputsNameIsNeverRemoved) {
  for (const int pictures : {1, 3}) {
    JoinRun run;
    for (int i = 0; i < pictures; ++i) run.Item("p" + std::to_string(i), 6000, 2, kRed);
    const std::string pipe = run.dir.file("joined.bmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const JoinResult result = run.Join(pipe);
    EXPECT_TRUE(fs::is_fifo(pipe)) << pictures;
    // Refused as a target; a run that ends in parts writes them and leaves the pipe.
    EXPECT_EQ(result.filesWritten.size(), pictures == 1 ? 0u : 2u);
    EXPECT_EQ(result.failures, pictures == 1 ? 1 : 0);
  }
}

// Picture files for a run that reads them (any name: a reader goes by the first bytes).
std::string SolidFile(const test::TempDir& dir, const std::string& name, Rgb colour) {
  const std::string path = dir.file(name);
  platform::WritePng(*test::SolidPicture(6000, 2, colour), path);
  return path;
}

Rgb PixelOf(const platform::Bitmap& picture, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = picture.TopRow(y) + 3 * x;
  return Rgb{p[2], p[1], p[0]};
}

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

TEST(JoinFiles, AnInputNamedLikeAPartIsReadBeforeThatPartReplacesIt) {
  // Four strips of 6000 give the parts [a b] and [joined-1 joined-2]: part 1 replaces the
  // user's joined-1, which part 2 reads.
  for (const char* extension : {"png", "bmp", "gif", "webp"}) {
    test::TempDir dir;
    test::FakeHost host;
    host.lossless = true;
    host.items = {SolidFile(dir, std::string("a.") + extension, kRed),
                  SolidFile(dir, std::string("b.") + extension, kGreen),
                  SolidFile(dir, std::string("joined-1.") + extension, kBlue),
                  SolidFile(dir, std::string("joined-2.") + extension, kYellow)};
    const JoinResult result = JoinImages(host, dir.file(std::string("joined.") + extension), false);
    EXPECT_EQ(result.failures, 0) << extension;
    ASSERT_EQ(result.filesWritten.size(), 2u) << extension;
    const auto first = platform::LoadPicture(host.items[2]);
    const auto second = platform::LoadPicture(host.items[3]);
    ASSERT_EQ(first->Width(), 12000) << extension;
    ASSERT_EQ(second->Width(), 12000) << extension;
    EXPECT_TRUE(Near(PixelOf(*first, 0, 0), kRed)) << extension;
    EXPECT_TRUE(Near(PixelOf(*first, 6000, 1), kGreen)) << extension;
    // The old joined-1 and joined-2, not part 1 again.
    EXPECT_TRUE(Near(PixelOf(*second, 0, 0), kBlue)) << extension;
    EXPECT_TRUE(Near(PixelOf(*second, 6000, 1), kYellow)) << extension;
    EXPECT_EQ(Names(dir.path()).size(), 4u) << extension;  // no partial file left
  }
}

TEST(JoinFiles, ARunClearsThePartialFilesKilledRunsLeftUnderItsOutputsNames) {
  JoinRun run;
  for (const char* n : {"a", "b", "c"}) run.Item(n, 6000, 2, kRed);  // joined-1 and joined-2
  const auto make = [&](const std::string& name) {
    std::ofstream(run.dir.file(name)) << "partial";
  };
  const std::vector<std::string> abandoned = {
      ".joined-1.bmp.AbCd12.part", ".joined-2.bmp.x7Rk2q.part", ".joined.bmp.000000.part"};
  const std::vector<std::string> others = {
      ".joined-3.bmp.AbCd12.part",   // not an output of this run
      ".joined-1.bmp.AbCd1.part",    // no tag
      ".joined-1.bmp.AbC-12.part",   // nor this
      ".joined-1.bmp.AbCd12.part~",  // another suffix
      "joined-1.bmp.AbCd12.part",    // no dot name
      ".notes"};
  for (const auto& name : abandoned) make(name);
  for (const auto& name : others) make(name);
  // A writer still at work holds its file locked.
  make(".joined-2.bmp.LiVe99.part");
  const int live = ::open(run.dir.file(".joined-2.bmp.LiVe99.part").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  const JoinResult result = run.Join(run.dir.file("joined.bmp"));
  ::close(live);
  EXPECT_EQ(result.filesWritten.size(), 2u);
  for (const auto& name : abandoned) EXPECT_FALSE(fs::exists(run.dir.file(name))) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(run.dir.file(name))) << name;
  EXPECT_EQ(Contents(run.dir.file(".joined-2.bmp.LiVe99.part")), "partial");
}

TEST(JoinFiles, NamesAsLongAsTheSystemTakesAreWrittenAndLongerOnesNamed) {
  // A first file with an extension of 247 characters: joined.<247> has 254, and its part names
  // have 256, one more than a name may.
  const std::string extension(247, 'e');
  JoinRun run;
  run.Item("a." + extension, 20, 2, kRed);
  const std::string single = run.dir.file("joined." + extension);
  JoinResult result = run.Join(single);
  EXPECT_EQ(result.failures, 0);
  EXPECT_EQ(result.filesWritten, std::vector<std::string>{single});

  JoinRun parts;
  for (const char* n : {"a", "b", "c"}) parts.Item(n, 6000, 2, kRed);
  result = parts.Join(parts.dir.file("joined." + extension));
  ASSERT_EQ(parts.host.reports.size(), 2u);
  EXPECT_EQ(parts.host.reports[0].description, "File name too long (joined-1." + extension + ")");
  EXPECT_EQ(parts.host.ReportSteps(), (std::vector<std::string>{"modJoinImages.JoinImages:248",
                                                                "modJoinImages.JoinImages:320"}));

  // A folder whose path nearly reaches the system's limit takes its output; one past it is named.
  JoinRun deep;
  deep.Item("a.jpg", 20, 2, kRed);
  // The folder leaves room for "/joined.jpg" and no more than two characters besides.
  const std::size_t length = PATH_MAX - 1 - std::string("/joined.jpg").size() - 2;
  fs::path folder = deep.dir.path();
  while (folder.string().size() + 1 + 249 <= length) folder /= std::string(249, 'd');
  if (folder.string().size() + 1 < length) {
    folder /= std::string(length - folder.string().size() - 1, 'e');
  }
  fs::create_directories(folder);
  const std::string near = (folder / "joined.jpg").string();
  ASSERT_LT(near.size(), static_cast<std::size_t>(PATH_MAX));
  ASSERT_GE(near.size() + 4, static_cast<std::size_t>(PATH_MAX));
  result = deep.Join(near);
  EXPECT_EQ(result.failures, 0);
  EXPECT_EQ(result.filesWritten, std::vector<std::string>{near});
  EXPECT_TRUE(fs::exists(near));

  const std::string past = (folder / (std::string(40, 'x') + "/joined.jpg")).string();
  ASSERT_GE(past.size(), static_cast<std::size_t>(PATH_MAX));
  result = deep.Join(past);
  ASSERT_FALSE(deep.host.reports.empty());
  EXPECT_EQ(deep.host.reports.back().description, "File name too long (joined.jpg)");
  EXPECT_EQ(deep.host.ReportSteps().back(), "modJoinImages.JoinImages:308");
}

}  // namespace
}  // namespace jx
