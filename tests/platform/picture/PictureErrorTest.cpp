// What a file that cannot be read as a picture gives: 53 when missing, 481 naming the file for
// everything else, at once and without large allocations.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureFile.h"
#include "platform/rows/PictureRows.h"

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

// A good picture that cannot be opened for want of file handles is not called invalid.
TEST(PictureErrors, NoFileHandleLeftSaysTooManyOpenFiles) {
  TempDir dir;
  WriteFile(dir.file("fine.bmp"), BmpCases().front().bytes);
  // A missing file first: the same reports, with handles to spare (the sanitizers look up what
  // they check in files of their own, which they could not open later).
  ExpectBothRaise(dir.file("gone.bmp"), err::kFileNotFound, "File not found (gone.bmp)");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 48;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) taken.push_back(fd);
  ExpectBothRaise(dir.file("fine.bmp"), err::kCustom, "Too many open files (fine.bmp)");
  std::string rows;
  try {
    platform::Open(dir.file("fine.bmp"));
  } catch (const RuntimeError& e) {
    rows = e.Description();
  }
  for (const int fd : taken) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(rows, "Too many open files (fine.bmp)");
  EXPECT_NO_THROW(platform::ProbePicture(dir.file("fine.bmp")));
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

// Headers that claim more than the file holds, or sizes past the limits, fail before any
// allocation of the claimed size. Of a file long enough for its claim, the probe refuses only
// what could not even be read by rows (a row past 32 bits); a picture past the 2 GiB limit for
// one held whole is probed, and its load says it is too large.
TEST(PictureErrors, ImpossibleSizesRaise481) {
  TempDir dir;
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string probeError;  // empty: the probe succeeds
    std::string loadError;
  };
  const std::string invalid = "Invalid picture", tooLarge = "Picture too large";
  std::vector<Case> cases;
  BmpSpec huge;
  huge.width = 60000;
  huge.height = 60000;
  huge.bitCount = 24;
  huge.pixelData.assign(46, 0);  // a 100-byte file
  cases.push_back({"claims-60000-square.bmp", EncodeBmp(huge), invalid, invalid});
  huge.width = 30000;
  huge.height = 20000;  // fits 2^31 bytes but not this file
  cases.push_back({"claims-30000x20000.bmp", EncodeBmp(huge), invalid, invalid});
  huge.width = 0x7FFFFFFF;
  huge.height = 1;
  huge.bitCount = 32;  // a stored row of 8 GiB
  cases.push_back({"row-past-32-bits.bmp", EncodeBmp(huge), tooLarge, tooLarge});
  BmpSpec rle;
  rle.width = 30000;
  rle.height = 30000;  // 2.7 GB of pixels: past the limit whatever the file holds
  rle.bitCount = 8;
  rle.compression = 1;
  rle.palette.assign(2, Rgb{});
  rle.pixelData = {0, 1};
  rle.pixelData.resize(30000 * 30000 / 8192 + 1);  // as long as such a picture's codes can be
  cases.push_back({"rle-past-limit.bmp", EncodeBmp(rle), "", tooLarge});
  rle.pixelData.resize(2);
  rle.width = 0;
  cases.push_back({"zero-width.bmp", EncodeBmp(rle), invalid, invalid});
  PngSpec png;
  png.width = png.height = 1;
  png.colourType = 0;
  png.bitDepth = 1;
  png.sample = [](int, int, int) { return 0u; };
  auto wide = EncodePng(png);
  // A new size in IHDR, with its checksum, so that libpng reads as far as the size.
  auto resize = [&wide](std::uint32_t w, std::uint32_t h) {
    for (int i = 0; i < 4; ++i) {
      wide[16 + i] = std::uint8_t(w >> (24 - 8 * i));
      wide[20 + i] = std::uint8_t(h >> (24 - 8 * i));
    }
    const auto crc = std::uint32_t(crc32(0, wide.data() + 12, 17));
    for (int i = 0; i < 4; ++i) wide[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
  };
  resize(49152, 49152);
  // Followed by as many bytes as deflate needs at its best for the rows of a picture that size.
  auto long49152 = wide;
  long49152.resize(wide.size() + 49152ull * (1 + 49152 / 8) / 1032 + 1);
  cases.push_back({"png-past-limit.png", long49152, "", tooLarge});
  resize(0x7FFFFFFF, 1);
  cases.push_back({"png-row-past-32-bits.png", wide, tooLarge, tooLarge});
  GifSpec gif{.screenWidth = 1, .screenHeight = 1, .width = 1, .height = 1};
  gif.colours.assign(2, Rgb{});
  gif.index = [](int, int) { return std::uint8_t(0); };
  auto zeroScreen = EncodeGif(gif);
  zeroScreen[6] = zeroScreen[7] = 0;
  cases.push_back({"zero-screen.gif", zeroScreen, invalid, invalid});
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    WriteFile(path, c.bytes);
    if (c.probeError.empty()) {
      EXPECT_NO_THROW(platform::ProbePicture(path)) << c.name;
      try {
        platform::LoadPicture(path);
        ADD_FAILURE() << "load of " << c.name << " did not raise";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kInvalidPicture) << c.name;
        EXPECT_EQ(e.Description(), c.loadError + " (" + c.name + ")");
      }
    } else {
      ASSERT_EQ(c.probeError, c.loadError) << c.name;
      ExpectBothRaise(path, err::kInvalidPicture, c.probeError + " (" + c.name + ")");
    }
  }
}

}  // namespace
}  // namespace jx::test

namespace jx::test {
namespace {

// A damaged PNG keeps its report, "Invalid picture (name)", and carries libpng's own words for
// the damage, different for each kind.
TEST(PictureErrors, DamagedPngsSayWhatIsWrong) {
  TempDir dir;
  auto picture = platform::Bitmap::CreateDib(64, 48, 24);
  for (std::int32_t y = 0; y < 48; ++y) {
    for (std::int32_t x = 0; x < 64 * 3; ++x)
      picture->TopRow(y)[x] = static_cast<std::uint8_t>(x * y);
  }
  const std::string good = dir.file("good.png");
  platform::WritePng(*picture, good);
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  const std::uint32_t length = static_cast<std::uint8_t>(bytes[idat - 4]) << 24 |
                               static_cast<std::uint8_t>(bytes[idat - 3]) << 16 |
                               static_cast<std::uint8_t>(bytes[idat - 2]) << 8 |
                               static_cast<std::uint8_t>(bytes[idat - 1]);
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir.file(name), std::ios::binary) << content;
    return dir.file(name);
  };
  std::string crc = bytes;
  crc[idat + 4 + length] ^= 0x55;  // the chunk's checksum
  std::string zlib = bytes;
  zlib[idat + 4] = 0;  // the compressed stream's header, checksum made anew
  const uLong sum =
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zlib.data() + idat), length + 4);
  for (int i = 0; i < 4; ++i) {
    zlib[idat + 4 + length + i] = static_cast<char>((sum >> (24 - 8 * i)) & 0xFF);
  }
  const std::string paths[] = {write("short.png", bytes.substr(0, bytes.size() / 2)),
                               write("crc.png", crc), write("zlib.png", zlib)};
  std::set<std::string> reasons;
  for (const std::string& path : paths) {
    try {
      platform::LoadPicture(path);
      ADD_FAILURE() << path << " was read";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidPicture);
      EXPECT_EQ(e.Description(), "Invalid picture (" + path.substr(path.rfind('/') + 1) + ")");
      EXPECT_FALSE(e.Reason().empty()) << path;
      reasons.insert(e.Reason());
    }
  }
  EXPECT_EQ(reasons.size(), 3u);
}

// What a folder scan keeps with "*": files whose first bytes choose a reader. A pipe, a folder
// and a missing file are none, and the pipe does not hold the caller.
TEST(FileStartsLikePicture, ReadsTheFirstBytesAlone) {
  TempDir dir;
  const std::pair<const char*, std::string> heads[] = {
      {"bmp", "BM\x36\x00"},
      {"jpeg", "\xFF\xD8\xFF\xE1"},
      {"gif", "GIF89a\x01\x00"},
      {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0D", 12)},
      {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
      {"svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
      {"short", "B"},
      {"empty", ""},
  };
  std::set<std::string> pictures;
  for (const auto& [name, head] : heads) {
    std::ofstream(dir.path() / name, std::ios::binary) << head;
    if (platform::FileStartsLikePicture((dir.path() / name).string())) pictures.insert(name);
  }
  EXPECT_EQ(pictures, (std::set<std::string>{"bmp", "jpeg", "gif", "png", "webp"}));
  const std::string pipe = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(platform::FileStartsLikePicture(pipe));
  EXPECT_FALSE(platform::FileStartsLikePicture(dir.path().string()));
  EXPECT_FALSE(platform::FileStartsLikePicture((dir.path() / "missing").string()));
}

}  // namespace
}  // namespace jx::test
