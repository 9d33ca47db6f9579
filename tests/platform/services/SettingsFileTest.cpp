/*
 * Checks how SettingsFile sorts what lies under a name into missing, a file or not a file, and
 * that its contents stay bound to the moment of opening. Each test makes real entries in its own
 * temporary folder. The first looks at kind() alone; the second also reads through OpenedName().
 */
#include "platform/services/SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TempDir.h"

namespace jx::test {
namespace {

namespace fs = std::filesystem;
using Kind = services::SettingsFile::Kind;

TEST(SettingsFile, TellsWhatHasTheNameWithoutWaitingOnIt) {
  TempDir dir;
  const std::string ini = dir.file("Tarnwell.ini");
  struct Case {
    const char* what;
    Kind kind;
  } cases[] = {{"missing", Kind::kMissing}, {"file", Kind::kFile},
               {"fifo", Kind::kNotAFile},   {"folder", Kind::kNotAFile},
               {"device", Kind::kNotAFile}, {"dangling", Kind::kMissing}};
  for (const auto& c : cases) {
    // Clears the last case's entry; a symbolic link is itself removed, so /dev/null stays.
    fs::remove_all(ini);
    const std::string what = c.what;
    if (what == "file") std::ofstream(ini) << "[Juxtaplex]\n";
    if (what == "fifo") {
      ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    }
    if (what == "folder") fs::create_directory(ini);
    if (what == "device") fs::create_symlink("/dev/null", ini);
    if (what == "dangling") fs::create_symlink(dir.file("nowhere"), ini);
    EXPECT_EQ(services::SettingsFile(ini).kind(), c.kind) << what;
  }
}

// What was opened is what is read, whatever is put under the name after the open.
TEST(SettingsFile, ReadsWhatWasOpenedNotWhatTookItsName) {
  TempDir dir;
  const std::string ini = dir.file("Tarnwell.ini");
  std::ofstream(ini) << "[Juxtaplex]\nOption1=True\n";
  const services::SettingsFile file(ini);
  ASSERT_EQ(file.kind(), Kind::kFile);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // Must come after the constructor: the name now leads to a FIFO with no writer, and opening ini
  // for reading here would wait.
  fs::rename(dir.file("fifo"), ini);
  std::ifstream in(file.OpenedName(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Juxtaplex]\nOption1=True\n");
}

}  // namespace
}  // namespace jx::test
