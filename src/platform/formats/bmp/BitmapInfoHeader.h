#pragma once
#include <array>
#include <cstdint>

namespace jx::platform {

// The 40-byte information header of a device-independent bitmap.
struct BitmapInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;

  // The header as it stands in memory and in files: little-endian, no gaps.
  std::array<std::uint8_t, 40> Bytes() const;
};

// The 14-byte file header, packed.
std::array<std::uint8_t, 14> BitmapFileHeader(std::uint32_t bfSize, std::uint32_t bfOffBits);

}  // namespace jx::platform
