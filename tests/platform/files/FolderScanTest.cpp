// The folder scan and the file tests on real folders made by each test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DenyingFileSystem.h"
#include "TempDir.h"
#include "platform/files/AddFolder.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/ShortFilename.h"

namespace {

namespace fs = std::filesystem;
using jx::files::CollectSubfolders;
using jx::files::FileAttributesOf;
using jx::files::FolderList;
using jx::files::IsOpenableFile;
using jx::files::ListFolderFiles;
using jx::files::attr::kArchive;
using jx::files::attr::kDirectory;
using jx::files::attr::kHidden;
using jx::files::attr::kReadOnly;
using jx::files::attr::kReparsePoint;
using jx::files::attr::kSystem;

// Writes a single byte and drops any earlier content. The parent folder must exist already,
// because a stream that fails to open goes unnoticed here and the test would fail later, at the
// listing.
void Touch(const fs::path& path) {
  std::ofstream(path) << "x";
}

// Removes the write bit of owner, group and others but leaves the read and search bits, so a
// folder treated this way can still be listed.
void ClearWriteBits(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Gives each test a fresh folder tree and a fresh file system with nothing denied. Scanned lists
// hold paths with a final slash, while Deny and Break are given paths without one: ListFolder
// looks its argument up as exact text, so a stray slash would make the refusal miss.
class FolderScan : public ::testing::Test {
 protected:
  std::string Root() const { return dir.path().string() + "/"; }
  std::string Folder(const std::string& relative) const { return Root() + relative + "/"; }
  void Make(const std::string& relative) { fs::create_directories(dir.path() / relative); }

  // CollectSubfolders works in place on a list that already holds the start, so the result begins
  // with the start unless the scan takes it out. The null callback means that nothing asks the
  // scan to stop.
  FolderList Scan(const std::string& start) {
    FolderList folders{start};
    CollectSubfolders(files, folders, true, nullptr);
    return folders;
  }

  jx::test::TempDir dir;
  jx::test::DenyingFileSystem files;
};

TEST_F(FolderScan, ListsTheTreeBreadthFirst) {
  // A2 is made before A1, so the expected order has to come from the scan's sorting and not from
  // the order of creation.
  for (const char* f : {"R/A/A2", "R/A/A1", "R/B/B1"}) Make(f);
  const FolderList expected = {Folder("R"),      Folder("R/A"),    Folder("R/B"),
                               Folder("R/A/A1"), Folder("R/A/A2"), Folder("R/B/B1")};
  EXPECT_EQ(Scan(Folder("R")), expected);
}

TEST_F(FolderScan, OneLevelWhenNotRecursive) {
  for (const char* f : {"R/A/A1", "R/B"}) Make(f);
  FolderList folders{Folder("R")};
  CollectSubfolders(files, folders, false, nullptr);
  EXPECT_EQ(folders, (FolderList{Folder("R"), Folder("R/A"), Folder("R/B")}));
}

TEST_F(FolderScan, NamesInNaturalOrder) {
  // Plain byte order would give Shot2, shot1, shot10. Natural order ignores case and compares 2
  // with 10 as numbers.
  for (const char* f : {"R/shot10", "R/Shot2", "R/shot1"}) Make(f);
  EXPECT_EQ(Scan(Folder("R")),
            (FolderList{Folder("R"), Folder("R/shot1"), Folder("R/Shot2"), Folder("R/shot10")}));
}

TEST_F(FolderScan, SkipsDotFoldersWithTheirTreeUnlessReadOnly) {
  for (const char* f : {"R/.cache/inner", "R/.kept/inner", "R/plain"}) Make(f);
  // With its write bits gone the dot folder also counts as read-only, the one difference between
  // .kept and .cache, and that alone keeps it in the scan.
  ClearWriteBits(dir.path() / "R/.kept");
  EXPECT_EQ(FileAttributesOf(files, Root() + "R/.cache"), kDirectory | kSystem | kHidden);
  EXPECT_EQ(FileAttributesOf(files, Root() + "R/.kept"),
            kDirectory | kSystem | kHidden | kReadOnly);
  EXPECT_EQ(Scan(Folder("R")), (FolderList{Folder("R"), Folder("R/.kept"), Folder("R/plain"),
                                           Folder("R/.kept/inner")}));
}

TEST_F(FolderScan, ChosenFolderIsNeverTestedButItsTreeIsNotSearchedWhenHidden) {
  Make(".secret/inner");
  // The chosen folder stays in the list (its own files are scanned); its subfolders are not.
  EXPECT_EQ(Scan(Folder(".secret")), (FolderList{Folder(".secret")}));
}

TEST_F(FolderScan, SkipsUnsafeNamesWithTheirTree) {
  // Each bad name breaks a different rule: a control character, a question mark, a byte that is
  // not UTF-8. The folders called deep have ordinary names, so their absence shows that the scan
  // did not go below a rejected parent.
  for (const char* f : {"R/ok", "R/tab\there/deep", "R/why?/deep", "R/bad\xff/deep"}) Make(f);
  EXPECT_EQ(Scan(Folder("R")), (FolderList{Folder("R"), Folder("R/ok")}));
}

// Names in any script are searched, with everything in them, whatever the locale's set.
TEST_F(FolderScan, FindsFoldersNamedInAnyScript) {
  // The Polish name is split into two literals because "c" is a hex digit: written together, the
  // escape would run on past \x99 and swallow it.
  const std::string cyrillic = "R/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe",
                    polish =
                        "R/Zdj\xc4\x99"
                        "cia",
                    chinese = "R/\xe5\x86\x99\xe7\x9c\x9f";
  for (const std::string& f : {cyrillic + "/in", polish, chinese}) Make(f);
  const FolderList folders = Scan(Folder("R"));
  for (const std::string& f : {cyrillic, cyrillic + "/in", polish, chinese}) {
    EXPECT_NE(std::find(folders.begin(), folders.end(), Folder(f)), folders.end()) << f;
  }
  // R, the three named folders and the one inside the Cyrillic folder make five. The size check
  // catches duplicates and strays, which the searches above would not.
  EXPECT_EQ(folders.size(), 5u);
}

TEST_F(FolderScan, DeniedFolderLeavesTheListWithItsTree) {
  for (const char* f : {"R/A/A1", "R/B/B1"}) Make(f);
  // A1 itself is not denied. It is missing from the result because it could only be found by
  // listing A.
  files.Deny(Root() + "R/A");
  EXPECT_EQ(Scan(Folder("R")), (FolderList{Folder("R"), Folder("R/B"), Folder("R/B/B1")}));
}

TEST_F(FolderScan, DeniedChosenFolderLeavesTheList) {
  Make("R/A");
  files.Deny(Root() + "R");
  EXPECT_TRUE(Scan(Folder("R")).empty());
}

TEST_F(FolderScan, OtherListingFailureKeepsTheFolder) {
  for (const char* f : {"R/A/A1", "R/B"}) Make(f);
  // Break raises error 75 instead of the permission error. A therefore stays in the list, but A1
  // remains unknown since the listing gave no names.
  files.Break(Root() + "R/A");
  EXPECT_EQ(Scan(Folder("R")), (FolderList{Folder("R"), Folder("R/A"), Folder("R/B")}));
}

TEST_F(FolderScan, LinkCycleIsScannedOnce) {
  Make("R/A");
  // Followed blindly, this link would give R/A/back/A/back and so on without end.
  fs::create_directory_symlink(dir.path() / "R", dir.path() / "R/A/back");
  fs::create_directory_symlink(dir.path() / "R/A", dir.path() / "R/again");
  const FolderList folders = Scan(Folder("R"));
  // R/again leads to R/A, which was already listed; R/A/back leads to R itself.
  EXPECT_EQ(folders, (FolderList{Folder("R"), Folder("R/A")}));
}

TEST_F(FolderScan, LinkedFolderIsFollowedOnce) {
  Make("R");
  Make("elsewhere/inner");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "R/link");
  // A link to a folder carries the folder bit of its target plus the reparse bit. The scan below
  // reports what it finds under the link's own path, not under elsewhere.
  EXPECT_EQ(FileAttributesOf(files, Root() + "R/link"), kDirectory | kReparsePoint);
  EXPECT_EQ(Scan(Folder("R")), (FolderList{Folder("R"), Folder("R/link"), Folder("R/link/inner")}));
}

TEST_F(FolderScan, StopsWhenAsked) {
  for (const char* f : {"R/A/A1", "R/B"}) Make(f);
  FolderList folders{Folder("R")};
  int calls = 0;
  // The callback agrees once and refuses the second time, so a count of exactly 2 proves that it
  // is not asked again after a refusal. The whole tree would be four folders; the test requires
  // fewer but leaves open how many were gathered.
  CollectSubfolders(files, folders, true, [&] { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(folders.front(), Folder("R"));
  EXPECT_LT(folders.size(), 4u);
}

TEST_F(FolderScan, RootFolderIsScannable) {
  EXPECT_TRUE(jx::files::IsScannableFolder(files, "/"));
}

class FileTests : public FolderScan {};

TEST_F(FileTests, ListsMatchingOpenableFilesInNaturalOrder) {
  Make("F/sub.jpg");  // a folder, even with a picture's name
  for (const char* f : {"F/b10.jpg", "F/b9.JPG", "F/a.jpeg", "F/noext", "F/.dot.jpg"}) {
    Touch(dir.path() / f);
  }
  // Opening a pipe for reading can wait for a writer, so the listing has to judge it by its type.
  // It is left out although its name matches.
  ASSERT_EQ(mkfifo((dir.path() / "F/pipe.jpg").c_str(), 0644), 0);
  fs::create_symlink(dir.path() / "F/missing", dir.path() / "F/dangling.jpg");
  fs::create_symlink(dir.path() / "F/b9.JPG", dir.path() / "F/link.jpg");

  // The dot file is listed, as hidden files are not filtered here. The link to b9.JPG counts as a
  // file, while the link whose target is missing does not.
  EXPECT_EQ(ListFolderFiles(files, Root() + "F", "*.jpg"),
            (std::vector<std::string>{".dot.jpg", "b9.JPG", "b10.jpg", "link.jpg"}));
  EXPECT_EQ(
      ListFolderFiles(files, Folder("F"), "*.*"),
      (std::vector<std::string>{".dot.jpg", "a.jpeg", "b9.JPG", "b10.jpg", "link.jpg", "noext"}));
  EXPECT_EQ(ListFolderFiles(files, Root() + "F", "*"), ListFolderFiles(files, Root() + "F", "*.*"));
}

TEST_F(FileTests, ListingAMissingFolderRaises) {
  // A plain EXPECT_THROW would accept any RuntimeError; catching it by hand lets the test check
  // the number as well.
  try {
    ListFolderFiles(files, Root() + "nowhere", "*.*");
    FAIL() << "no error";
  } catch (const jx::RuntimeError& e) {
    EXPECT_EQ(e.Number(), jx::err::kPathNotFound);
  }
}

TEST_F(FileTests, OpenableMeansAnExistingRegularFile) {
  Make("D");
  Touch(dir.path() / "D/file");
  Touch(dir.path() / "D/locked");
  fs::permissions(dir.path() / "D/locked", fs::perms::none);
  ASSERT_EQ(mkfifo((dir.path() / "D/fifo").c_str(), 0644), 0);
  // The name holds a combining mark after the "a", and its "?" and "*" are ordinary characters
  // here, not wildcards.
  Touch(dir.path() / "D/na\xcc\x88me with ? and *");
  EXPECT_TRUE(IsOpenableFile(files, Root() + "D/file"));
  EXPECT_TRUE(IsOpenableFile(files, Root() + "D/locked"));  // no rights are asked for
  EXPECT_TRUE(IsOpenableFile(files, Root() + "D/na\xcc\x88me with ? and *"));
  EXPECT_FALSE(IsOpenableFile(files, Root() + "D"));
  EXPECT_FALSE(IsOpenableFile(files, Root() + "D/fifo"));
  EXPECT_FALSE(IsOpenableFile(files, Root() + "D/missing"));
  // An empty path gives false, not an error.
  EXPECT_FALSE(IsOpenableFile(files, ""));
}

TEST_F(FileTests, AttributesFollowTheOwnersBitsAndTheName) {
  Make("D");
  Touch(dir.path() / "D/plain");
  Touch(dir.path() / "D/.dot");
  Touch(dir.path() / "D/.dotlocked");
  ClearWriteBits(dir.path() / "D/.dotlocked");
  Touch(dir.path() / "D/locked");
  ClearWriteBits(dir.path() / "D/locked");
  fs::create_symlink(dir.path() / "D/plain", dir.path() / "D/link");
  EXPECT_EQ(FileAttributesOf(files, Root() + "D/plain"), kArchive);
  EXPECT_EQ(FileAttributesOf(files, Root() + "D/.dot"), kHidden | kArchive);  // 34
  EXPECT_EQ(FileAttributesOf(files, Root() + "D/.dotlocked"), kHidden | kArchive | kReadOnly);
  EXPECT_EQ(FileAttributesOf(files, Root() + "D/locked"), kArchive | kReadOnly);
  // The archive bit comes from the file the link points to, the reparse bit from the link itself.
  EXPECT_EQ(FileAttributesOf(files, Root() + "D/link"), kArchive | kReparsePoint);
  EXPECT_EQ(FileAttributesOf(files, Root() + "D"), kDirectory);
  EXPECT_EQ(FileAttributesOf(files, Root() + "D/"), kDirectory);
  // A missing file has no attribute value to return, so the call raises.
  EXPECT_THROW(FileAttributesOf(files, Root() + "D/missing"), jx::RuntimeError);
}

}  // namespace
