// Every picture variant we make is loaded from a file and compared pixel for pixel with what it
// holds, and probed for its size and depth.
#include <gtest/gtest.h>

#include <cstring>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

class PictureRead : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRead, LoadsItsPixelsAndProbesItsHeader) {
  const PictureCase& c = GetParam();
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

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Bmp, PictureRead, ::testing::ValuesIn(BmpCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Codecs, PictureRead, ::testing::ValuesIn(CodecCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Webp, PictureRead, ::testing::ValuesIn(WebpCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Heif, PictureRead, ::testing::ValuesIn(HeifCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Tiff, PictureRead, ::testing::ValuesIn(TiffCases()), CaseName);

}  // namespace
}  // namespace jx::test
