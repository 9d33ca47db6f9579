// Every picture variant we make is loaded from a file and compared pixel for pixel with what it
// holds, and probed for its size and depth.
#include <gtest/gtest.h>

#include <cstring>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

void ExpectReads(const PictureCase& c) {
  TempDir dir;
  // Named .jpg whatever it holds: the first bytes choose the reader, never the extension.
  const std::string path = dir.file(c.name + ".jpg");
  WriteFile(path, c.bytes);

  const platform::PictureInfo info = platform::ProbePicture(path);
  EXPECT_EQ(info.width, c.expected.width);
  EXPECT_EQ(info.height, c.expected.height);
  EXPECT_EQ(info.bitsPerPixel, c.probeBits);

  const auto picture = platform::LoadPicture(path);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(ComparePixels(*picture, c.expected, c.tolerance), "");

  const auto fromMemory = platform::LoadPictureData(c.bytes.data(), c.bytes.size(), c.name);
  ASSERT_EQ(fromMemory->SizeImage(), picture->SizeImage());
  EXPECT_EQ(std::memcmp(fromMemory->Bits(), picture->Bits(), std::size_t(picture->SizeImage())), 0);
}

class PictureRead : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRead, LoadsItsPixelsAndProbesItsHeader) {
  ExpectReads(GetParam());
}

class HeifRead : public ::testing::TestWithParam<std::string> {};

TEST_P(HeifRead, LoadsItsPixelsAndProbesItsHeader) {
  const PictureCase c = HeifCase(GetParam());
  if (c.bytes.empty()) GTEST_SKIP() << "libheif has no encoder here for " << c.name;
  ExpectReads(c);
}

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  return info.param.name;
}

std::string HeifCaseName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

INSTANTIATE_TEST_SUITE_P(Bmp, PictureRead, ::testing::ValuesIn(BmpCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Codecs, PictureRead, ::testing::ValuesIn(CodecCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Webp, PictureRead, ::testing::ValuesIn(WebpCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Heif, HeifRead, ::testing::ValuesIn(HeifCaseNames()), HeifCaseName);
INSTANTIATE_TEST_SUITE_P(Tiff, PictureRead, ::testing::ValuesIn(TiffCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Jxl, PictureRead, ::testing::ValuesIn(JxlCases()), CaseName);

}  // namespace
}  // namespace jx::test
