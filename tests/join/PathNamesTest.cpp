/*
 * Checks the helpers that take paths apart, look at the disk, delete files and form output names.
 * The tests of text alone compare returned strings and touch no files. The others build real
 * entries in a temporary folder, call the helper, then ask std::filesystem what is left. Their
 * steps depend on order, since each call meets the disk as the lines before it left it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "join/plan/PathNames.h"

namespace jx {
namespace {

TEST(ExtensionOf, TakesTheTextAfterTheLastDot) {
  struct Case {
    const char* text;
    const char* extension;
  } cases[] = {
      {"/pics/a.JPG", "JPG"},
      {"a.tar.gz", "gz"},
      {"/pics/a.", ""},
      {"/home/me/my.pics/photo", "pics/photo"},  // whole text searched, folders included
      {"noextension", "noextension"},            // no dot: the text comes back whole
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionOf(c.text), c.extension) << c.text;
}

TEST(FileNameOf, TakesTheTextAfterTheLastSlash) {
  EXPECT_EQ(FileNameOf("/home/me/a.jpg"), "a.jpg");
  EXPECT_EQ(FileNameOf("a.jpg"), "a.jpg");
  EXPECT_EQ(FileNameOf("/home/me/"), "");
}

TEST(FolderExists, IsTrueOnlyForFolders) {
  test::TempDir dir;
  const auto file = dir.file("f.txt");
  std::ofstream(file) << "x";
  EXPECT_TRUE(FolderExists(dir.path().string()));
  EXPECT_TRUE(FolderExists(dir.path().string() + "/"));
  EXPECT_FALSE(FolderExists(file));
  EXPECT_FALSE(FolderExists(dir.file("missing")));
  EXPECT_FALSE(FolderExists(""));
  // The explicit length 8 keeps the zero byte and "name" in the string; built from the bare
  // literal it would end at "bad".
  EXPECT_FALSE(FolderExists(std::string("bad\0name", 8)));
}

TEST(DeleteQuietly, RemovesFilesAndIgnoresEverythingElse) {
  test::TempDir dir;
  const auto file = dir.file("f.bmp");
  std::ofstream(file) << "x";
  DeleteQuietly(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The first call removed the file, so this one and the empty name check that a failed removal
  // throws nothing, as an exception would fail the test.
  DeleteQuietly(file);  // already gone
  DeleteQuietly("");
  const auto sub = dir.file("sub");
  std::filesystem::create_directory(sub);
  DeleteQuietly(sub);  // a folder is never removed
  EXPECT_TRUE(std::filesystem::is_directory(sub));
  // A link is removed itself; what it names stays.
  const auto target = dir.file("keep.bmp");
  std::ofstream(target) << "y";
  std::filesystem::create_symlink(target, dir.file("link.bmp"));
  DeleteQuietly(dir.file("link.bmp"));
  // exists follows links and is_symlink does not, so the pair tells a removed link from a removed
  // target.
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("link.bmp")));
  // A pipe or socket under the name is no file: it stays.
  const auto pipe = dir.file("pipe.bmp");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  DeleteQuietly(pipe);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  const auto socketName = dir.file("socket.bmp");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that the zeroed address keeps a terminating zero after the copied name.
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::copy(socketName.begin(), socketName.end(), address.sun_path);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  DeleteQuietly(socketName);
  EXPECT_TRUE(std::filesystem::is_socket(socketName));
  ::close(listening);
}

}  // namespace
}  // namespace jx

namespace {

TEST(FormOutputName, OneRuleForTheWindowThePreviewAndTheCommandLine) {
  EXPECT_EQ(jx::FormOutputName("/o", "/p/a.JPG", ""), "/o/joined.JPG");
  // The extension comes from the file name alone: ExtensionOf on this whole path would give "d/a".
  // With none found, it falls back to bmp.
  EXPECT_EQ(jx::FormOutputName("/o/", "/p.d/a", ""),
            "/o/joined.bmp");  // the folder's dot stays out
  EXPECT_EQ(jx::FormOutputName("/o", "/p/a.jpg", "png", "holiday grid"), "/o/holiday grid.png");
  EXPECT_EQ(jx::FormOutputName("/o", "", "webp"), "/o/joined.webp");
}

// A candidate counts as taken if its own name or its first part exists. Here "joined.png" is
// there, "joined (2).png" is not but "joined (2)-1.png" is, so the answer is number 3.
TEST(FreeOutputName, NumbersPastNamesAndFirstPartsThatAreTaken) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("jx-free-name-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string formed = (dir / "joined.png").string();
  // Must run before joined.png is created: a free name comes back unchanged.
  EXPECT_EQ(jx::FreeOutputName(formed), formed);
  std::ofstream((dir / "joined.png").string()) << "x";
  std::ofstream((dir / "joined (2)-1.png").string()) << "x";  // a part of an earlier run
  EXPECT_EQ(jx::FreeOutputName(formed), (dir / "joined (3).png").string());
  std::filesystem::remove_all(dir);
}

}  // namespace
