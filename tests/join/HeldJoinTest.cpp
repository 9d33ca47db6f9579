// A join writes the same bytes whether the pictures it holds whole stay in memory or go to
// mapped files in the temporary folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "HeldCaseFiles.h"
#include "JoinFakes.h"
#include "TempDir.h"
#include "join/host/JoinImages.h"
#include "platform/surface/HeldMemory.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every picture kind the readers take, more than the pictures that may stream at once side by
// side: turned photographs, interlaced pictures, run-length bitmaps and WebP are held whole, and
// so are the pictures past the open ones; a 24-bit GIF output is held whole too.
TEST(HeldJoin, OutputBytesAreTheSameHeldInFiles) {
  test::TempDir dir;
  const std::vector<std::string> files = test::WriteEveryPictureKind(dir.path());
  ASSERT_GT(files.size(), 64u);
  struct Case {
    const char* name;
    bool vertical;
  } cases[] = {{"joined.png", false}, {"joined.gif", false},  {"joined.bmp", false},
               {"joined.jpg", false}, {"joined.webp", false}, {"joined.tif", false},
               {"joined.png", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.vertical ? " vertical" : " horizontal"));
    std::string written[2];
    for (const std::int64_t limit : {platform::kHeldInMemoryBytes, std::int64_t{0}}) {
      const std::int64_t old = platform::SetHeldInMemoryLimit(limit);
      test::FakeHost host;
      host.items = files;
      const fs::path folder = dir.path() / (limit == 0 ? "files" : "memory");
      fs::create_directories(folder);
      const JoinResult result = JoinImages(host, (folder / c.name).string(), c.vertical);
      platform::SetHeldInMemoryLimit(old);
      EXPECT_EQ(result.failures, 0);
      ASSERT_EQ(result.filesWritten.size(), 1u);
      written[limit == 0 ? 1 : 0] = Contents(result.filesWritten[0]);
    }
    EXPECT_FALSE(written[0].empty());
    EXPECT_TRUE(written[0] == written[1]);
  }
}

// A one-colour lossless WebP of 16383 x 16383 is 2 KB on disk and 805 MB held: past what is held
// in memory, it needs the temporary folder, and one that cannot take it is named in the report.
TEST(HeldJoin, ATemporaryFolderThatCannotHoldAPictureIsNamed) {
  test::TempDir dir;
  const std::string big = dir.file("big.webp");
  {
    // One code of one symbol for each channel: every pixel costs no bits.
    std::string file(
        "RIFF\x0c\x08\0\0WEBPVP8L\0\x08\0\0"
        "\x2f\xfe\xbf\xff\x0f\x28\x5e\x51\x8a\xdc\xff",
        31);
    file.resize(20 + 2048, '\0');
    std::ofstream(big, std::ios::binary) << file;
  }
  const std::string notFolder = dir.file("not-a-folder");
  std::ofstream(notFolder) << "a file";
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old != nullptr ? old : "";
  ::setenv("TMPDIR", notFolder.c_str(), 1);
  test::FakeHost host;
  host.items = {big};
  const JoinResult result = JoinImages(host, dir.file("joined.png"), false);
  if (old != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(result.failures, 1);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].description,
            std::string(std::strerror(ENOTDIR)) + " (temporary folder " + notFolder + ")");
}

}  // namespace
}  // namespace jx
