// What a file that cannot be read as a picture gives: 53 when missing, 481 naming the file for
// everything else, at once and without large allocations.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

// Runs both entry points on `path`; each must raise `number` with `description`.
void ExpectBothRaise(const std::string& path, int number, const std::string& description) {
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        platform::ProbePicture(path);
      } else {
        platform::LoadPicture(path);
      }
      ADD_FAILURE() << (which == 0 ? "probe" : "load") << " of " << path << " did not raise";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), number) << path;
      EXPECT_EQ(e.Description(), description) << path;
    }
  }
}

TEST(PictureErrors, MissingFileRaises53WithItsName) {
  TempDir dir;
  ExpectBothRaise(dir.file("holiday.gif"), err::kFileNotFound, "File not found (holiday.gif)");
  ExpectBothRaise(dir.file("no-folder/holiday.gif"), err::kFileNotFound,
                  "File not found (holiday.gif)");
}

TEST(PictureErrors, FoldersFifosAndDevicesRaise481AtOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "album.jpg");
  ExpectBothRaise(dir.file("album.jpg"), err::kInvalidPicture, "Invalid picture (album.jpg)");
  // A FIFO with no writer would block an ordinary open for ever.
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  ExpectBothRaise(dir.file("pipe.png"), err::kInvalidPicture, "Invalid picture (pipe.png)");
  ExpectBothRaise("/dev/zero", err::kInvalidPicture, "Invalid picture (zero)");
}

TEST(PictureErrors, SymbolicLinkToAPictureIsRead) {
  TempDir dir;
  const PictureCase c = BmpCases().front();
  WriteFile(dir.file("real.bmp"), c.bytes);
  std::filesystem::create_symlink(dir.file("real.bmp"), dir.file("link.bmp"));
  EXPECT_EQ(ComparePixels(*platform::LoadPicture(dir.file("link.bmp")), c.expected), "");
}

TEST(PictureErrors, UnreadableDataRaises481WithTheFileName) {
  TempDir dir;
  const auto png = CodecCases();
  struct Bad {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Bad> bad = {
      {"empty.jpg", {}},
      {"text.gif", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"two-bytes.bmp", {'B', 'M'}},
      {"soi-only.jpg", {0xFF, 0xD8, 0xFF}},
      {"signature-only.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"gif-header-only.gif", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0}},
  };
  for (const auto& b : bad) {
    WriteFile(dir.file(b.name), b.bytes);
    ExpectBothRaise(dir.file(b.name), err::kInvalidPicture, "Invalid picture (" + b.name + ")");
  }
}

// Damaged data is refused rather than joined half grey: a picture cut short loads as 481.
TEST(PictureErrors, TruncatedPixelDataRaises481) {
  TempDir dir;
  std::vector<PictureCase> cases = BmpCases();
  for (PictureCase& c : CodecCases()) cases.push_back(std::move(c));
  for (const PictureCase& c : cases) {
    const std::string name = c.name + ".pic";
    auto bytes = c.bytes;
    // Well inside the pixel data, past every header.
    bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size() / 4, 40));
    WriteFile(dir.file(name), bytes);
    try {
      platform::LoadPicture(dir.file(name));
      ADD_FAILURE() << c.name << " cut short loaded";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidPicture) << c.name;
    }
  }
}

// Headers that claim more than the limit or than the file holds fail before any allocation of
// the claimed size.
TEST(PictureErrors, ImpossibleSizesRaise481) {
  TempDir dir;
  BmpSpec huge;
  huge.width = 60000;
  huge.height = 60000;
  huge.bitCount = 24;
  huge.pixelData.assign(46, 0);  // a 100-byte file
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  files.emplace_back("claims-60000-square.bmp", EncodeBmp(huge));
  huge.width = 30000;
  huge.height = 20000;  // fits 2^31 bytes but not this file
  files.emplace_back("claims-30000x20000.bmp", EncodeBmp(huge));
  BmpSpec rle;
  rle.width = 30000;
  rle.height = 30000;  // 2.7 GB of pixels: past the limit whatever the file holds
  rle.bitCount = 8;
  rle.compression = 1;
  rle.palette.assign(2, Rgb{});
  rle.pixelData = {0, 1};
  files.emplace_back("rle-past-limit.bmp", EncodeBmp(rle));
  rle.width = 0;
  files.emplace_back("zero-width.bmp", EncodeBmp(rle));
  PngSpec png;
  png.width = png.height = 1;
  png.sample = [](int, int, int) { return 0u; };
  auto wide = EncodePng(png);
  wide[16] = 0x00, wide[17] = 0x00, wide[18] = 0xC0, wide[19] = 0x00;  // 49152
  wide[20] = 0x00, wide[21] = 0x00, wide[22] = 0xC0, wide[23] = 0x00;  // x 49152
  files.emplace_back("png-past-limit.png", wide);
  GifSpec gif{.screenWidth = 1, .screenHeight = 1, .width = 1, .height = 1};
  gif.colours.assign(2, Rgb{});
  gif.index = [](int, int) { return std::uint8_t(0); };
  auto zeroScreen = EncodeGif(gif);
  zeroScreen[6] = zeroScreen[7] = 0;
  files.emplace_back("zero-screen.gif", zeroScreen);
  for (const auto& [name, bytes] : files) {
    WriteFile(dir.file(name), bytes);
    ExpectBothRaise(dir.file(name), err::kInvalidPicture, "Invalid picture (" + name + ")");
  }
}

}  // namespace
}  // namespace jx::test
