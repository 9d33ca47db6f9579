// Pictures held whole give the same pixels whether they stay in memory or go to a mapped file
// in the temporary folder, and a temporary folder that cannot take them is named in the error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "BmpCases.h"
#include "FileSizeLimit.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureReader.h"
#include "platform/rows/OrientedRows.h"
#include "platform/rows/PictureRows.h"
#include "platform/surface/HeldMemory.h"

namespace jx::test {
namespace {

// Every block held while it lasts goes to a file.
class EverythingInFiles {
 public:
  EverythingInFiles() : old_(platform::SetHeldInMemoryLimit(0)) {}
  ~EverythingInFiles() { platform::SetHeldInMemoryLimit(old_); }
  EverythingInFiles(const EverythingInFiles&) = delete;
  EverythingInFiles& operator=(const EverythingInFiles&) = delete;

 private:
  std::int64_t old_;
};

// TMPDIR as given while it lasts.
class TemporaryFolderAs {
 public:
  explicit TemporaryFolderAs(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderAs() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TemporaryFolderAs(const TemporaryFolderAs&) = delete;
  TemporaryFolderAs& operator=(const TemporaryFolderAs&) = delete;

 private:
  std::optional<std::string> old_;
};

std::vector<std::vector<std::uint8_t>> AllRows(platform::PictureRows& rows) {
  const auto bytes =
      static_cast<std::size_t>(rows.Info().width) * static_cast<std::size_t>(rows.PixelBytes());
  std::vector<std::vector<std::uint8_t>> all;
  for (std::int32_t y = 0; y < rows.Info().height; ++y) {
    std::uint8_t* row = all.emplace_back(bytes).data();
    rows.Read(&row, 1);
  }
  return all;
}

void ExpectSameInFiles(const PictureCase& c) {
  TempDir dir;
  const std::string path = dir.file(c.name);
  WriteFile(path, c.bytes);
  const auto inMemory = platform::LoadPicture(path);
  ASSERT_NE(inMemory, nullptr);
  ASSERT_FALSE(inMemory->Mapped());
  auto opened = platform::Open(path, {.keepAlpha = true});
  const auto rowsInMemory = AllRows(*opened);
  opened.reset();

  const EverythingInFiles files;
  const auto mapped = platform::LoadPicture(path);
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(mapped->Mapped());
  ASSERT_EQ(mapped->SizeImage(), inMemory->SizeImage());
  EXPECT_EQ(std::memcmp(mapped->Bits(), inMemory->Bits(), std::size_t(inMemory->SizeImage())), 0);
  // Pages let go come back as they were.
  platform::ReleaseHeldPages();
  EXPECT_EQ(std::memcmp(mapped->Bits(), inMemory->Bits(), std::size_t(inMemory->SizeImage())), 0);
  auto reopened = platform::Open(path, {.keepAlpha = true});
  EXPECT_EQ(AllRows(*reopened), rowsInMemory);
}

class HeldPicture : public ::testing::TestWithParam<PictureCase> {};
TEST_P(HeldPicture, GivesTheSamePixelsFromAFile) {
  ExpectSameInFiles(GetParam());
}

class HeldHeif : public ::testing::TestWithParam<std::string> {};
TEST_P(HeldHeif, GivesTheSamePixelsFromAFile) {
  const PictureCase c = HeifCase(GetParam());
  if (c.bytes.empty()) GTEST_SKIP() << "libheif has no encoder here for " << c.name;
  ExpectSameInFiles(c);
}

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  return info.param.name;
}
std::string HeifCaseName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, HeldPicture, ::testing::ValuesIn(PictureCasesBesidesHeif()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Heif, HeldHeif, ::testing::ValuesIn(HeifCaseNames()), HeifCaseName);

// A turn whose stored rows become columns waits for many rows before placing them: wide enough
// that they wait in several batches, in turn and out of turn, the result is the same.
TEST(HeldPictures, TurnedRowsLandAsInMemory) {
  constexpr std::int32_t kWidth = 3000, kHeight = 1300;  // about 930 rows a batch
  std::vector<std::uint8_t> row(3 * std::size_t{kWidth});
  const auto fill = [&](std::int32_t y) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "orientation " << orientation << (reversed ? " reversed" : ""));
      std::int32_t w = kWidth, h = kHeight;
      if (platform::OrientedRows::SwapsSides(orientation)) std::swap(w, h);
      const auto inMemory = platform::Bitmap::CreateDib(w, h, 24);
      std::unique_ptr<platform::Bitmap> mapped;
      {
        const EverythingInFiles files;
        mapped = platform::Bitmap::CreateDib(w, h, 24);
      }
      ASSERT_TRUE(inMemory && mapped);
      ASSERT_FALSE(inMemory->Mapped());
      ASSERT_TRUE(mapped->Mapped());
      for (platform::Bitmap* target : {inMemory.get(), mapped.get()}) {
        const platform::OrientedRows rows(*target, orientation, kWidth, kHeight);
        for (std::int32_t i = 0; i < kHeight; ++i) {
          // Out of turn: the first rows backwards, then the rest in turn.
          const std::int32_t y = reversed && i < 10 ? 9 - i : i;
          fill(y);
          rows.PutRow(y, row.data());
        }
      }
      EXPECT_EQ(std::memcmp(mapped->Bits(), inMemory->Bits(), std::size_t(inMemory->SizeImage())),
                0);
    }
  }
}

// A run-length bitmap is read by rows a band of stored rows at a time, each band decoded from
// where the data reaches it: deltas that jump over band edges, the end of the bitmap before the
// last row and rows that end early give the rows the whole picture has.
TEST(HeldPictures, RunLengthRowsComeABandAtATime) {
  struct Case {
    const char* name;
    bool four;
    bool topDown;
    bool endEarly;
  } cases[] = {{"rle8", false, false, false},
               {"rle4", true, false, false},
               {"rle8 top-down", false, true, false},
               {"rle8 ended early", false, false, true},
               {"rle4 top-down ended early", true, true, true}};
  constexpr std::int32_t kWidth = 70000, kHeight = 150;  // bands of 14 to 19 rows
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec spec;
    spec.width = kWidth;
    spec.height = c.topDown ? -kHeight : kHeight;
    spec.bitCount = c.four ? 4 : 8;
    spec.compression = c.four ? 2 : 1;
    for (int i = 0; i < (c.four ? 16 : 256); ++i) {
      spec.palette.push_back(Rgb{std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    }
    unsigned seed = 12345;
    const auto next = [&seed](unsigned below) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % below;
    };
    auto& data = spec.pixelData;
    for (int code = 0; code < (c.endEarly ? 700 : 2000); ++code) {
      switch (next(8)) {
        case 0:
          data.insert(data.end(), {0, 0});  // end of line
          break;
        case 1:  // delta, often over a band's edge
          data.insert(data.end(), {0, 2, std::uint8_t(next(256)), std::uint8_t(next(25))});
          break;
        case 2: {  // literal
          const auto count = std::uint8_t(3 + next(40));
          data.insert(data.end(), {0, count});
          const unsigned bytes = c.four ? (count + 1u) / 2 : count;
          for (unsigned i = 0; i < bytes; ++i) data.push_back(std::uint8_t(next(256)));
          if (bytes % 2 == 1) data.push_back(0);
          break;
        }
        default:  // a run
          data.insert(data.end(), {std::uint8_t(1 + next(255)), std::uint8_t(next(256))});
          break;
      }
    }
    data.insert(data.end(), {0, 1});
    TempDir dir;
    const std::string path = dir.file("runs.bmp");
    WriteFile(path, EncodeBmp(spec));
    const auto whole = platform::LoadPicture(path);
    ASSERT_NE(whole, nullptr);
    auto rows = platform::Open(path);
    const auto read = AllRows(*rows);
    ASSERT_EQ(read.size(), std::size_t{kHeight});
    for (std::int32_t y = 0; y < kHeight; ++y) {
      ASSERT_EQ(std::memcmp(read[std::size_t(y)].data(), whole->TopRow(y), 3 * std::size_t{kWidth}),
                0)
          << "row " << y;
    }
    // With transparency kept (skipped pixels clear), as the reader decodes it whole.
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    platform::MemorySource source(bytes.data(), bytes.size());
    platform::PictureReading limits;
    limits.keepAlpha = true;
    const auto clearWhole = platform::MakePictureReader(source, limits)->ReadPicture();
    ASSERT_EQ(clearWhole->BitCount(), 32);
    auto alpha = platform::Open(path, {.keepAlpha = true});
    ASSERT_EQ(alpha->PixelBytes(), 4);
    const auto withAlpha = AllRows(*alpha);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      ASSERT_EQ(std::memcmp(withAlpha[std::size_t(y)].data(), clearWhole->TopRow(y),
                            4 * std::size_t{kWidth}),
                0)
          << "row " << y;
    }
  }
}

// The error a temporary folder that cannot take a held picture raises: 17, the system's
// reason and the folder.
void ExpectFolderNamed(const std::function<void()>& hold, const std::string& reason,
                       const std::string& folder) {
  try {
    hold();
    ADD_FAILURE() << "held without a temporary file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kCustom);
    EXPECT_EQ(e.Description(), reason + " (temporary folder " + folder + ")");
  }
}

TEST(HeldPictures, ATemporaryFolderThatCannotTakeThemIsNamed) {
  TempDir dir;
  const std::string notFolder = dir.file("a-file");
  std::ofstream(notFolder) << "not a folder";
  const std::string missing = dir.file("missing");
  // An interlaced PNG is held whole when its rows are read.
  const std::string png = dir.file("interlaced.png");
  PngSpec spec;
  spec.width = spec.height = 600;
  spec.interlaced = true;
  spec.sample = [](int x, int y, int c) { return static_cast<std::uint32_t>((x + y * c) & 255); };
  WriteFile(png, EncodePng(spec));
  const auto newBitmap = [] { (void)platform::Bitmap::CreateDib(1000, 1000, 24); };
  const auto readRows = [&] {
    auto rows = platform::Open(png);
    std::vector<std::uint8_t> row(3 * 600);
    std::uint8_t* p = row.data();
    rows->Read(&p, 1);
  };
  const EverythingInFiles files;
  for (const auto& hold : {std::function<void()>(newBitmap), std::function<void()>(readRows)}) {
    {
      const TemporaryFolderAs folder(notFolder);
      ExpectFolderNamed(hold, std::strerror(ENOTDIR), notFolder);
    }
    {
      const TemporaryFolderAs folder(missing);
      ExpectFolderNamed(hold, std::strerror(ENOENT), missing);
    }
    {
      // Full, as far as a file may grow: its blocks are reserved when it is made, so a full
      // folder fails there rather than as a fault on a page written later.
      const TemporaryFolderAs folder(dir.path().string());
      const FileSizeLimit full(64 << 10);
      ExpectFolderNamed(hold, std::strerror(EFBIG), dir.path().string());
    }
  }
}

}  // namespace
}  // namespace jx::test
