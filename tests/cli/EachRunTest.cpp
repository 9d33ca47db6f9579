// juxtaplex-join --each: a folder of chapters joined and sliced a chapter at a time, into the
// same tree under the output folder; run at once or in shards by GNU parallel, the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "TempDir.h"
#include "ToolRun.h"
#include "platform/picture/Encoders.h"
#include "platform/surface/Bitmap.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// A page of panels between white gutters, different for every chapter and page.
void WritePage(const std::string& path, int seed) {
  auto page = platform::Bitmap::CreateDib(120, 900, 24);
  for (std::int32_t y = 0; y < 900; ++y) {
    std::uint8_t* row = page->TopRow(y);
    const bool panel = y % 300 >= 40 && y % 300 < 260;
    for (std::int32_t x = 0; x < 120; ++x) {
      const auto v = static_cast<std::uint8_t>(panel ? (x * 5 + y + seed * 31) % 256 : 255);
      row[3 * x] = row[3 * x + 1] = v;
      row[3 * x + 2] = static_cast<std::uint8_t>(panel ? seed * 17 : 255);
    }
  }
  platform::WritePng(*page, path);
}

// Every file under `root`, by its path below it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = test::Slurp(entry.path().string());
    }
  }
  return files;
}

class EachRun : public ::testing::Test {
 protected:
  void SetUp() override {
    int seed = 1;
    for (const char* chapter : {"ch/a", "ch/b", "ch/e", "ch/vol1/c", "ch/vol1/d"}) {
      fs::create_directories(dir_.file(chapter));
      for (int p = 1; p <= 3; ++p) {
        WritePage(dir_.file(std::string(chapter) + "/page" + std::to_string(p) + ".png"), seed++);
      }
    }
    // Not a chapter: no picture in it.
    fs::create_directories(dir_.file("ch/notes"));
    std::ofstream(dir_.file("ch/notes/read.txt")) << "not a picture";
  }
  test::ToolResult Run(const std::string& out) {
    fs::create_directories(dir_.file(out));
    return test::RunToolIn(JX_CLI_PATH, dir_, {"--each", "-v", "--slice", "1000", "-o", out, "ch"});
  }
  test::TempDir dir_;
};

TEST_F(EachRun, EveryChapterGetsAFolderOfPiecesAndOneFailureLeavesTheOthers) {
  const test::ToolResult one = Run("one");
  EXPECT_EQ(one.status, 0) << one.err;
  const auto files = Tree(dir_.file("one"));
  std::map<std::string, int> pieces;
  for (const auto& [name, bytes] : files) ++pieces[fs::path(name).parent_path().string()];
  EXPECT_EQ(pieces,
            (std::map<std::string, int>{
                {"ch/a", 3}, {"ch/b", 3}, {"ch/e", 3}, {"ch/vol1/c", 3}, {"ch/vol1/d", 3}}));
  EXPECT_TRUE(files.count("ch/vol1/c/joined-1.png"));

  // A chapter whose folder cannot be made is reported; the others are written.
  fs::create_directories(dir_.file("two"));
  fs::create_directories(dir_.file("two/ch"));
  std::ofstream(dir_.file("two/ch/b")) << "a file in the folder's place";
  const test::ToolResult failed = Run("two");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("two/ch/b"), std::string::npos) << failed.err;
  const auto written = Tree(dir_.file("two"));
  EXPECT_EQ(written.size(), 1 + 4 * 3u);
}

TEST_F(EachRun, TwoShardsByGnuParallelWriteWhatOneRunWrites) {
  ASSERT_EQ(Run("one").status, 0);
  fs::create_directories(dir_.file("sharded/ch"));
  // The folders in ch in two shards of three, run side by side, each into sharded/ch.
  const std::string command = "cd " + test::ShellQuote(dir_.path().string()) +
                              " && printf '%s\\n' ch/* | parallel --will-cite -j2 -N3 " +
                              test::ShellQuote(JX_CLI_PATH) +
                              " --each -v --slice 1000 -o sharded/ch {} > shards.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << test::Slurp(dir_.file("shards.log"));
  const auto once = Tree(dir_.file("one/ch"));
  const auto sharded = Tree(dir_.file("sharded/ch"));
  ASSERT_EQ(once.size(), 15u);
  EXPECT_TRUE(once == sharded);
}

}  // namespace
}  // namespace jx
