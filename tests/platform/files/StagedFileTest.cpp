// Files written beside their target and put in place only when complete.
#include "platform/files/StagedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TempDir.h"
#include "platform/files/Utf8.h"

namespace jx::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file byte for byte. A file that cannot be opened reads as an empty string, so
// comparisons with non-empty text also prove that the file exists.
std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because a directory iterator has no fixed order. Dot names are included, so a leftover
// temporary file makes the comparisons with an exact list fail.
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
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with the prefix.
    EXPECT_EQ(temp.rfind(".joined.png.", 0), 0u) << temp;
    // The prefix has 12 characters, six varying ones follow and ".part" adds five: 23 in all.
    EXPECT_EQ(temp.size(), std::string(".joined.png.").size() + 6 + 5) << temp;
    EXPECT_TRUE(temp.ends_with(".part")) << temp;
    std::fputs("new", file.Stream());
    // The new text has gone to the temporary file, so the target must still read as before until
    // Commit.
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
    // The two files take the two ways of giving up: a is dropped by its destructor with text
    // already written, b by an explicit Discard, after which its destructor still runs.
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
  // The umask belongs to the whole process and is fixed here so that the result does not depend on
  // who runs the tests: 0666 without 022 is 0644. It is put back before the assertions, which may
  // leave the test early.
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
    // Renaming over a device name would put an ordinary file where the device was, so the refusal
    // has to come from the constructor, before anything is written.
    try {
      StagedFile device(special);
      ADD_FAILURE() << "staged a file over " << special;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EPERM) << special;
    }
  }
  // A folder under the target's name is refused before anything is made.
  fs::create_directory(dir.path() / "joined.gif");
  // Content inside the folder lets the last check of this test prove that the folder was left
  // alone and not emptied or replaced.
  fs::create_directory(dir.path() / "joined.gif" / "inside");
  EXPECT_THROW(StagedFile(dir.file("joined.gif")), std::system_error);
  // The target turns into a folder while the file is written: the rename is refused.
  StagedFile file(dir.file("joined.png"));
  // Made after the constructor has looked at the target, so this failure can only show up in
  // Commit.
  fs::create_directory(dir.path() / "joined.png");
  std::fputs("x", file.Stream());
  EXPECT_THROW(file.Commit(), std::system_error);
  fs::remove(dir.path() / "joined.png");
  // The staged file is still in scope here, so the clean listing shows that the failed Commit
  // removed the temporary file itself, without waiting for the destructor.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"joined.gif"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "joined.gif" / "inside"));
}

TEST(StagedFile, TemporaryNamesOfLongTargetsAreNoLongerThanTheTarget) {
  // "é" takes two bytes: a cut must not split one.
  std::string accented;
  while (accented.size() < 250) accented += "\xC3\xA9";
  // The usual temporary name is 13 bytes longer than the target: two dots, six varying characters
  // and ".part". A target of 242 bytes thus gives exactly 255, and one of 243 needs a shortened
  // name.
  const std::string cases[] = {
      "joined.png",                         // the usual name
      "joined." + std::string(235, 'e'),    // 242: still the usual name
      "joined." + std::string(236, 'e'),    // 243: one more would pass 255
      "joined." + std::string(247, 'e'),    // 254
      "joined-1." + std::string(246, 'e'),  // 255, the longest a name may be
      "joined." + accented,                 // 257 bytes: too long itself
      accented.substr(0, 240) + ".png",     // 244 bytes: the cut falls inside a character
      accented.substr(0, 240) + "x.png",    // 245 bytes: the cut falls between two
  };
  for (const std::string& name : cases) {
    test::TempDir dir;
    const std::string target = dir.file(name);
    if (name.size() > 255) {
      try {
        StagedFile file(target);
        ADD_FAILURE() << "staged a name of " << name.size();
      } catch (const std::system_error& e) {
        EXPECT_TRUE(IsNameTooLong(e)) << e.what();
        // The message names just the last part of the path, although the full target was passed
        // in.
        EXPECT_EQ(NameTooLongError(e, target).Description(), "File name too long (" + name + ")");
      }
      continue;
    }
    StagedFile file(target);
    const std::string temp = fs::path(file.TemporaryPath()).filename();
    EXPECT_LE(temp.size(), std::max<std::size_t>(name.size(), 255)) << name.size();
    if (name.size() + 13 > 255) {
      // A shortened name must not exceed the target's own length, so a folder that can hold the
      // target can hold the temporary file too.
      EXPECT_LE(temp.size(), name.size());
    } else {
      EXPECT_EQ(temp.rfind("." + name + ".", 0), 0u) << temp;
    }
    // Ties the writer to the cleanup: a temporary name that did not fit the start computed from
    // the target could not be recognised as abandoned later.
    EXPECT_TRUE(IsStagedName(temp, StagedNameStart(name, 255))) << temp;
    std::u32string decoded;
    // Decoding fails if the shortened name ends in half a character.
    EXPECT_TRUE(files::DecodeUtf8(temp, decoded)) << temp;
    std::fputs("new", file.Stream());
    file.Commit();
    EXPECT_EQ(Contents(target), "new") << name.size();
  }
}

TEST(StagedFile, AFolderNearThePathLimitTakesTheTemporaryNameAndOnePastItIsRefused) {
  test::TempDir dir;
  fs::path folder = dir.path();
  // The longest folder path that leaves room for "/joined.png" and the closing zero. With a
  // PATH_MAX of 4096 that is 4096 - 1 - 11 = 4084.
  const std::size_t length = PATH_MAX - 1 - std::string("/joined.png").size();
  while (folder.string().size() + 1 + 200 <= length) folder /= std::string(200, 'd');
  // Fills what the 200-character parts left over, at most 199 characters. If just one is left, a
  // slash would use it up and no name could follow, so the path stays one short.
  if (folder.string().size() + 1 < length) {
    folder /= std::string(length - folder.string().size() - 1, 'e');
  }
  fs::create_directories(folder);
  const std::string target = (folder / "joined.png").string();
  ASSERT_LT(target.size(), static_cast<std::size_t>(PATH_MAX));
  // Allows for that one missing character: the target is then PATH_MAX - 2 long, otherwise
  // PATH_MAX - 1.
  ASSERT_GE(target.size() + 2, static_cast<std::size_t>(PATH_MAX));
  {
    // The full temporary path would be 13 characters longer than the target and so past PATH_MAX,
    // yet staging and Commit must both succeed.
    StagedFile file(target);
    std::fputs("new", file.Stream());
    file.Commit();
  }
  EXPECT_EQ(Contents(target), "new");
  try {
    StagedFile file(target + "x");
    ADD_FAILURE() << "staged a path the system cannot take";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENAMETOOLONG);
  }
}

TEST(StagedFile, OnlyTheAbandonedFilesOfTheTargetsAreRemoved) {
  test::TempDir dir;
  // At 254 bytes this target gets a shortened temporary name, so its start has to be computed and
  // cannot be spelled out like the others.
  const std::string longName = "joined." + std::string(247, 'e');
  const std::string longStart = StagedNameStart(longName, 255);
  const auto make = [&](const std::string& name) { std::ofstream(dir.path() / name) << "partial"; };
  const std::vector<std::string> abandoned = {".joined.png.AbCd12.part", ".joined.png.x7Rk2q.part",
                                              longStart + "Zz0099.part"};
  // Near misses, which must survive: five or seven varying characters, an underscore among them, a
  // longer ending, another target, no leading dot, and no varying part at all.
  const std::vector<std::string> others = {".joined.png.AbCd1.part",
                                           ".joined.png.AbCd123.part",
                                           ".joined.png.Ab_d12.part",
                                           ".joined.png.AbCd12.parts",
                                           ".joined.jpg.AbCd12.part",
                                           "joined.png.AbCd12.part",
                                           ".joined.png"};
  for (const auto& name : abandoned) make(name);
  for (const auto& name : others) make(name);
  make("kept.png");
  // A link under such a name is not followed, and a pipe not opened.
  fs::create_symlink(dir.path() / "kept.png", dir.path() / ".joined.png.Link00.part");
  ASSERT_EQ(::mkfifo((dir.path() / ".joined.png.Pipe00.part").c_str(), 0600), 0);
  // Held by a writer at work: one locked by another descriptor, and a staged file.
  make(".joined.png.LiVe99.part");
  // A flock lock belongs to the opened file, not to the process, so this one also holds against a
  // second open made by the cleanup in this same process. Read access is enough to take it.
  const int live = ::open((dir.path() / ".joined.png.LiVe99.part").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  StagedFile writing(dir.file("joined.png"));
  std::fputs("new", writing.Stream());

  // Runs while both locks are held. Closing the descriptor any earlier would make the LiVe99 file
  // look abandoned.
  RemoveAbandonedStagedFiles({dir.file("joined.png"), dir.file(longName)});
  ::close(live);
  for (const auto& name : abandoned) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".joined.png.Link00.part"));
  // The link's target keeps its text, so the cleanup did not reach through the link.
  EXPECT_EQ(Contents(dir.path() / "kept.png"), "partial");
  EXPECT_TRUE(fs::is_fifo(dir.path() / ".joined.png.Pipe00.part"));
  EXPECT_EQ(Contents(dir.path() / ".joined.png.LiVe99.part"), "partial");
  EXPECT_TRUE(fs::exists(writing.TemporaryPath()));
  // The staged file must not merely still exist: it has to remain usable after a cleanup for its
  // own target.
  writing.Commit();
  EXPECT_EQ(Contents(dir.path() / "joined.png"), "new");
  // Missing folders and empty names are no trouble.
  RemoveAbandonedStagedFiles({dir.file("none/joined.png"), dir.file("none/"), ""});
}

}  // namespace
}  // namespace jx::platform
