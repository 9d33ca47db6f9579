// The picture of a HEIF or AVIF file is libheif's primary image at the size it decodes to, as
// heif-convert writes it, whatever size the file's header stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t Find(const Bytes& b, const char* tag) {
  return std::string(b.begin(), b.end()).find(tag);
}

void Put(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
  }
}

std::string Write(const TempDir& dir, const std::string& name, const Bytes& b) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

Image Gradient() {
  return MakeImage(64, 48, [](int x, int y) {
    return Rgb{std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t(x * y)};
  });
}

// The header says 36 x 18, as a layered file says of its first layer, or an old writer of a
// cropped size; the stream decodes to 64 x 48, and so the picture is.
TEST(HeifPrimary, AnAv1StreamOfAnotherSizeThanItsHeaderIsReadAtItsDecodedSize) {
  const Bytes avif = EncodeHeifColour(Gradient(), true, {}, 0, 0);
  if (avif.empty()) GTEST_SKIP() << "no AV1 encoder";
  TempDir dir;
  Bytes other = avif;
  const std::size_t ispe = Find(other, "ispe");
  ASSERT_NE(ispe, std::string::npos);
  Put(other, ispe + 8, 36, 4);
  Put(other, ispe + 12, 18, 4);
  const std::string path = Write(dir, "other.avif", other);
  const platform::PictureInfo info = platform::ProbePicture(path);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  const auto picture = platform::LoadPicture(path);
  const auto same = platform::LoadPicture(Write(dir, "same.avif", avif));
  ASSERT_EQ(picture->Width(), 64);
  ASSERT_EQ(picture->Height(), 48);
  for (std::int32_t y = 0; y < 48; ++y) {
    ASSERT_TRUE(std::equal(picture->TopRow(y), picture->TopRow(y) + 64 * 3, same->TopRow(y))) << y;
  }
}

// A primary item that names no image is refused as libheif (and heif-convert) refuses it.
TEST(HeifPrimary, APrimaryItemThatNamesNoImageIsRefusedInLibheifsWords) {
  const Bytes heic = EncodeHeifColour(Gradient(), false, {}, 0, 0);
  if (heic.empty()) GTEST_SKIP() << "no HEVC encoder";
  TempDir dir;
  Bytes b = heic;
  const std::size_t pitm = Find(b, "pitm");
  ASSERT_NE(pitm, std::string::npos);
  ASSERT_EQ(b[pitm + 4], 0);  // version 0: a 16-bit item number
  Put(b, pitm + 8, 999, 2);
  const std::string path = Write(dir, "noprimary.heic", b);
  try {
    platform::ProbePicture(path);
    ADD_FAILURE() << "read";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Description(), "Invalid picture (noprimary.heic)");
    EXPECT_NE(e.Reason().find("'pitm'"), std::string::npos) << e.Reason();
  }
}

}  // namespace
}  // namespace jx::test
