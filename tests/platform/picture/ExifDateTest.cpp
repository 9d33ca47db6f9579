// When a picture was taken, from its Exif: the walk of a JPEG's segments down to the date, cut
// anywhere. Each of the other containers is covered where captions take their {date}.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/ExifDate.h"

namespace jx::platform {
namespace {

// A JPEG's start holding an Exif segment whose Exif directory says when it was taken.
std::vector<std::uint8_t> JpegWithExifDate(const std::string& date, bool bigEndian) {
  std::vector<std::uint8_t> tiff;
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
      tiff.push_back(static_cast<std::uint8_t>(v));
    } else {
      tiff.push_back(static_cast<std::uint8_t>(v));
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](unsigned v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  tiff.push_back(bigEndian ? 'M' : 'I');
  tiff.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(1);  // IFD0: the Exif directory's place
  u16(0x8769);
  u16(4);
  u32(1);
  u32(26);
  u32(0);
  u16(1);  // the Exif directory: DateTimeOriginal
  u16(0x9003);
  u16(2);
  u32(20);
  u32(44);
  u32(0);
  for (char c : date) tiff.push_back(static_cast<std::uint8_t>(c));
  tiff.push_back(0);
  std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xE1};
  const std::size_t length = 2 + 6 + tiff.size();
  jpeg.push_back(static_cast<std::uint8_t>(length >> 8));
  jpeg.push_back(static_cast<std::uint8_t>(length));
  for (char c : std::string("Exif\0\0", 6)) jpeg.push_back(static_cast<std::uint8_t>(c));
  jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02});
  return jpeg;
}

TEST(ExifDate, AJpegsDateIsReadWithEveryOffsetChecked) {
  for (bool bigEndian : {false, true}) {
    const auto jpeg = JpegWithExifDate("2021:06:15 08:30:07", bigEndian);
    EXPECT_EQ(ExifDateTaken(jpeg.data(), jpeg.size()), 20210615083007) << bigEndian;
    // Cut anywhere, it reads nothing rather than past the end.
    for (std::size_t cut = 0; cut + 5 < jpeg.size(); ++cut) {
      EXPECT_EQ(ExifDateTaken(jpeg.data(), cut), std::nullopt) << cut;
    }
  }
  const auto blank = JpegWithExifDate("    :  :     :  :  ", false);
  EXPECT_EQ(ExifDateTaken(blank.data(), blank.size()), std::nullopt);
}

}  // namespace
}  // namespace jx::platform
