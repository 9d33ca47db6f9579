// Files written beside their target and put in place only when complete.
#include "platform/files/StagedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TempDir.h"

namespace jx::platform {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StagedFile, TheTargetChangesOnlyWhenTheNewFileIsComplete) {
  test::TempDir dir;
  const std::string target = dir.file("joined.png");
  std::ofstream(target) << "old";
  {
    StagedFile file(target);
    // A dot name beside the target that says what it was for.
    const std::string temp = fs::path(file.TemporaryPath()).filename();
    EXPECT_EQ(temp.rfind(".joined.png.", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(".joined.png.").size() + 6 + 5) << temp;
    EXPECT_TRUE(temp.ends_with(".part")) << temp;
    std::fputs("new", file.Stream());
    EXPECT_EQ(Contents(target), "old");
    file.Commit();
  }
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"joined.png"});
}

TEST(StagedFile, OneNeverCommittedLeavesNothingAndTheTargetAsItWas) {
  test::TempDir dir;
  const std::string target = dir.file("joined.bmp");
  std::ofstream(target) << "old";
  {
    StagedFile a(target);
    StagedFile b(target);  // two at once get different names
    EXPECT_NE(a.TemporaryPath(), b.TemporaryPath());
    std::fputs("half", a.Stream());
    b.Discard();
  }
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"joined.bmp"});
}

TEST(StagedFile, GetsThePermissionsOfANewFile) {
  test::TempDir dir;
  const mode_t old = ::umask(022);
  StagedFile file(dir.file("a.jpg"));
  file.Commit();
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("a.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(StagedFile, FailuresRaiseTheSystemsErrorAndLeaveNoTrace) {
  test::TempDir dir;
  try {
    StagedFile missing(dir.file("no-such-folder/joined.png"));
    ADD_FAILURE() << "made a file in a missing folder";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
  // Anything but a file under the target's name is never replaced.
  for (const char* special : {"/dev/null", "/dev/full"}) {
    try {
      StagedFile device(special);
      ADD_FAILURE() << "staged a file over " << special;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EPERM) << special;
    }
  }
  // A folder under the target's name is refused before anything is made.
  fs::create_directory(dir.path() / "joined.gif");
  fs::create_directory(dir.path() / "joined.gif" / "inside");
  EXPECT_THROW(StagedFile(dir.file("joined.gif")), std::system_error);
  // The target turns into a folder while the file is written: the rename is refused.
  StagedFile file(dir.file("joined.png"));
  fs::create_directory(dir.path() / "joined.png");
  std::fputs("x", file.Stream());
  EXPECT_THROW(file.Commit(), std::system_error);
  fs::remove(dir.path() / "joined.png");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"joined.gif"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "joined.gif" / "inside"));
}

}  // namespace
}  // namespace jx::platform
