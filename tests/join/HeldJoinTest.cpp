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

// A run-length bitmap of 16000 x 44000 is 89 KB on disk and 2 GB held: past what is held in
// memory, it needs the temporary folder, and one that cannot take it is named in the report.
TEST(HeldJoin, ATemporaryFolderThatCannotHoldAPictureIsNamed) {
  test::TempDir dir;
  const std::string big = dir.file("big.bmp");
  {
    constexpr std::int32_t kWidth = 16000, kHeight = 44000;
    std::string data;
    for (std::int32_t y = 0; y < kHeight; ++y) data += std::string("\0\0", 2);  // end of line
    data += std::string("\0\1", 2);                                             // end of bitmap
    const auto u32 = [](std::string& s, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 255);
    };
    const auto u16 = [](std::string& s, std::uint16_t v) {
      s += static_cast<char>(v & 255);
      s += static_cast<char>(v >> 8);
    };
    const std::uint32_t offset = 14 + 40 + 4 * 256;
    std::string file = "BM";
    u32(file, offset + static_cast<std::uint32_t>(data.size()));
    u32(file, 0);
    u32(file, offset);
    for (const std::uint32_t v : {40u, std::uint32_t{kWidth}, std::uint32_t{kHeight}}) u32(file, v);
    u16(file, 1);
    u16(file, 8);
    for (const std::uint32_t v :
         {1u, static_cast<std::uint32_t>(data.size()), 2835u, 2835u, 256u, 0u}) {
      u32(file, v);
    }
    for (int i = 0; i < 256; ++i) u32(file, 0x00C88040);
    std::ofstream(big, std::ios::binary) << file << data;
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
