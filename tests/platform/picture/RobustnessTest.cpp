// Every valid fixture, cut short at many lengths and with random bytes changed, either loads or
// raises 481, whole or by rows: never a crash, an out-of-bounds access (the sanitizer build
// watches) or another error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "BmpCases.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureReader.h"
#include "platform/rows/PictureRows.h"

namespace jx::test {
namespace {

// Decodes the rows of `reader` a few at a time, each compared with the loaded picture's when
// there is one: "" when all were read (or `budget` bytes of them: a picture that large is
// refused by the load anyway) and agree, "invalid" when the data is invalid, else the first
// difference.
std::string ReadRowsAgainst(platform::PictureReader& reader, const platform::Bitmap* loaded,
                            std::int64_t budget) {
  try {
    const auto decoder = reader.StartRows();
    if (loaded &&
        (decoder->Info().width != loaded->Width() || decoder->Info().height != loaded->Height())) {
      return "rows of another size than the load";
    }
    const std::size_t rowBytes = std::size_t(decoder->Info().width) * 3;
    std::vector<std::uint8_t> band(rowBytes * 3);
    std::uint8_t* rows[3] = {band.data(), band.data() + rowBytes, band.data() + 2 * rowBytes};
    for (std::int32_t y = 0; y < decoder->Info().height; y += 3) {
      if (std::int64_t(rowBytes) * y > budget) break;
      const std::int32_t n = std::min(3, decoder->Info().height - y);
      decoder->Read(rows, n);
      for (std::int32_t i = 0; loaded && i < n; ++i) {
        if (std::memcmp(rows[i], loaded->TopRow(y + i), rowBytes) != 0) {
          return "row " + std::to_string(y + i) + " differs from the load";
        }
      }
    }
    return {};
  } catch (const platform::InvalidPictureData&) {
    return "invalid";
  }
}

// Empty when the probe, the load and the rows each succeed or find the data invalid (what the
// entry points raise as 481), and the rows agree with the load: the same rows when it loads,
// invalid when it is invalid; else what went wrong. The readers run with smaller pixel and row
// limits than the entry points so that mutated sizes cost little; the limits themselves are
// tested elsewhere.
// `repeatable` is false for a decoder that may give damaged data different pixels (or a different
// verdict) from one decode to the next (the HEVC decoder behind HEIF conceals errors in threads):
// then only the kind of every outcome is checked.
std::string TryAll(const std::vector<std::uint8_t>& bytes, bool repeatable = true) {
  const platform::PictureReading limits{64 << 20, 4 << 20};
  std::unique_ptr<platform::Bitmap> loaded;
  bool loadInvalid = false, loadTooLarge = false;
  for (int which = 0; which < 3; ++which) {
    platform::MemorySource source(bytes.data(), bytes.size());
    try {
      const auto reader = platform::MakePictureReader(source, limits);
      if (!reader) return {};  // unknown format
      if (which == 0) {
        reader->ReadInfo();
      } else if (which == 1) {
        loaded = reader->ReadPicture();
        if (!loaded || loaded->BitCount() != 24) return "load gave no 24-bit picture";
      } else {
        if (loadTooLarge || !repeatable) {
          // Rows of any size may be read; nothing to compare them with.
          ReadRowsAgainst(*reader, nullptr, limits.maxPixelBytes);
          continue;
        }
        const std::string rows = ReadRowsAgainst(*reader, loaded.get(), limits.maxPixelBytes);
        if (loadInvalid) {
          if (rows != "invalid") return "rows read from data the load finds invalid";
        } else if (!rows.empty()) {
          return "rows: " + rows;
        }
      }
    } catch (const platform::PictureTooLarge&) {
      loadTooLarge = loadTooLarge || which == 1;
    } catch (const platform::InvalidPictureData&) {
      loadInvalid = loadInvalid || which == 1;
    } catch (const RuntimeError& e) {
      return "error " + std::to_string(e.Number()) + ": " + e.Description();
    }
  }
  return {};
}

void ExpectTruncationsReadOrFail(const std::vector<std::uint8_t>& bytes) {
  const std::size_t step = std::max<std::size_t>(1, bytes.size() / 400);
  for (std::size_t n = 0; n < bytes.size(); n += step) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    ASSERT_EQ(TryAll(cut), "") << "cut to " << n << " bytes";
  }
}

void ExpectChangesReadOrFail(const std::vector<std::uint8_t>& bytes, bool repeatable = true) {
  std::mt19937 random(12345);
  for (int trial = 0; trial < 400; ++trial) {
    auto changed = bytes;
    const int count = 1 + trial % 4;
    for (int i = 0; i < count; ++i) {
      // Half the changes fall in the first 64 bytes, where the headers are.
      const std::size_t limit =
          trial % 2 == 0 ? std::min<std::size_t>(64, changed.size()) : changed.size();
      const std::size_t at = random() % limit;
      changed[at] = std::uint8_t(random());
    }
    ASSERT_EQ(TryAll(changed, repeatable), "") << "trial " << trial;
  }
}

class Robustness : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Robustness, TruncatedAtManyLengths) {
  ExpectTruncationsReadOrFail(GetParam().bytes);
}

TEST_P(Robustness, RandomBytesChanged) {
  ExpectChangesReadOrFail(GetParam().bytes);
}

class HeifRobustness : public ::testing::TestWithParam<std::string> {};

TEST_P(HeifRobustness, TruncatedAtManyLengths) {
  const PictureCase c = HeifCase(GetParam());
  if (c.bytes.empty()) GTEST_SKIP() << "libheif has no encoder here for " << c.name;
  ExpectTruncationsReadOrFail(c.bytes);
}

TEST_P(HeifRobustness, RandomBytesChanged) {
  const PictureCase c = HeifCase(GetParam());
  if (c.bytes.empty()) GTEST_SKIP() << "libheif has no encoder here for " << c.name;
  ExpectChangesReadOrFail(c.bytes, false);
}

// Files kept in fixtures/: hostile inputs we made and whatever the fuzzers found. Each loads or
// raises 481 through the program's own entry points, whole and by rows.
TEST(Robustness, KeptHostileFiles) {
  const std::filesystem::path folder = JX_PICTURE_FIXTURES;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    for (int which = 0; which < 3; ++which) {
      try {
        if (which == 0) {
          platform::ProbePicture(path);
        } else if (which == 1) {
          EXPECT_EQ(platform::LoadPicture(path)->BitCount(), 24) << path;
        } else {
          const auto rows = platform::Open(path);
          std::vector<std::uint8_t> row(std::size_t(rows->Info().width) * 3);
          std::uint8_t* one[1] = {row.data()};
          while (rows->RowsRead() < rows->Info().height) rows->Read(one, 1);
        }
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kInvalidPicture) << path << ": " << e.Description();
      }
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  return info.param.name;
}

std::string HeifCaseName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, Robustness, ::testing::ValuesIn(PictureCasesBesidesHeif()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Heif, HeifRobustness, ::testing::ValuesIn(HeifCaseNames()), HeifCaseName);

}  // namespace
}  // namespace jx::test
