// Whether a file can be made in a folder, and the home folder's "~".
#include "platform/files/WritableFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TempDir.h"
#include "UnwritableFolder.h"

namespace jx::files {
namespace {

namespace fs = std::filesystem;

TEST(FolderWriteProblem, AWritableFolderHasNoneAndKeepsNoTrace) {
  test::TempDir dir;
  EXPECT_EQ(FolderWriteProblem(dir.path().string()), "");
  EXPECT_EQ(FolderWriteProblem(dir.path().string() + "/"), "");
  EXPECT_TRUE(fs::is_empty(dir.path()));  // the trial file is gone again
}

TEST(FolderWriteProblem, NamesTheSystemsReason) {
  test::TempDir dir;
  const std::string locked = test::UnwritableFolder(dir);
  EXPECT_EQ(FolderWriteProblem(locked), "Permission denied");
  EXPECT_EQ(FolderWriteProblem(dir.file("missing")), "No such file or directory");
  if (locked != "/sys") {
    EXPECT_TRUE(fs::is_empty(locked));
  }
}

// $HOME set for the length of a test, and put back after it.
class HomeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_ = home;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(HomeFolder, ALeadingTildeIsTheHomeFolder) {
  struct Case {
    const char* home;
    const char* path;
    const char* expanded;
  };
  const Case cases[] = {
      {"/home/ann", "~/Pictures", "/home/ann/Pictures"},
      {"/home/ann/", "~/Pictures/", "/home/ann/Pictures/"},
      {"/home/ann", "~", "/home/ann"},
      {"/home/ann", "~ann/Pictures", "~ann/Pictures"},  // another user's: left alone
      {"/home/ann", "/data/~/x", "/data/~/x"},
      {"/home/ann", "Pictures", "Pictures"},
      {"/", "~/x", "/x"},
  };
  for (const Case& c : cases) {
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(ExpandHome(c.path), c.expanded) << c.home << " " << c.path;
  }
}

}  // namespace
}  // namespace jx::files
