// Every valid fixture, cut short at many lengths and with random bytes changed, either loads or
// raises 481: never a crash, an out-of-bounds access (the sanitizer build watches) or another
// error.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "BmpCases.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureReader.h"

namespace jx::test {
namespace {

// Empty when the probe and the load each succeed or find the data invalid (what the entry
// points raise as 481); else what went wrong. The readers run with a smaller pixel limit than
// the entry points so that mutated sizes cost little; the limit itself is tested elsewhere.
std::string TryBoth(const std::vector<std::uint8_t>& bytes) {
  const platform::ReadLimits limits{64 << 20};
  for (int which = 0; which < 2; ++which) {
    platform::MemorySource source(bytes.data(), bytes.size());
    try {
      const auto reader = platform::MakePictureReader(source, limits);
      if (!reader) continue;  // unknown format
      if (which == 0) {
        reader->ReadInfo();
      } else {
        const auto picture = reader->ReadPicture();
        if (!picture || picture->BitCount() != 24) return "load gave no 24-bit picture";
      }
    } catch (const platform::InvalidPictureData&) {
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
    ASSERT_EQ(TryBoth(cut), "") << "cut to " << n << " bytes";
  }
}

void ExpectChangesReadOrFail(const std::vector<std::uint8_t>& bytes) {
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
    ASSERT_EQ(TryBoth(changed), "") << "trial " << trial;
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
  ExpectChangesReadOrFail(c.bytes);
}

// Files kept in fixtures/: hostile inputs we made and whatever the fuzzers found. Each loads or
// raises 481 through the program's own entry points.
TEST(Robustness, KeptHostileFiles) {
  const std::filesystem::path folder = JX_PICTURE_FIXTURES;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    for (int which = 0; which < 2; ++which) {
      try {
        if (which == 0) {
          platform::ProbePicture(path);
        } else {
          EXPECT_EQ(platform::LoadPicture(path)->BitCount(), 24) << path;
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
