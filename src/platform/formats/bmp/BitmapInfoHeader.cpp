/*
 * Serialises the two bitmap headers byte by byte, so the result depends neither on the host's byte
 * order nor on struct padding.
 */
#include "platform/formats/bmp/BitmapInfoHeader.h"

namespace jx::platform {

namespace {

// Stores the lowest `bytes` bytes of value, least significant first: 0x1234 with two bytes becomes
// 34 12 at `at`.
template <std::size_t N>
void Put(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, 40> BitmapInfoHeader::Bytes() const {
  std::array<std::uint8_t, 40> b{};
  Put(b, 0, biSize, 4);
  Put(b, 4, static_cast<std::uint32_t>(biWidth), 4);
  Put(b, 8, static_cast<std::uint32_t>(biHeight), 4);
  Put(b, 12, biPlanes, 2);
  Put(b, 14, biBitCount, 2);
  Put(b, 16, biCompression, 4);
  Put(b, 20, biSizeImage, 4);
  Put(b, 24, static_cast<std::uint32_t>(biXPelsPerMeter), 4);
  Put(b, 28, static_cast<std::uint32_t>(biYPelsPerMeter), 4);
  Put(b, 32, biClrUsed, 4);
  Put(b, 36, biClrImportant, 4);
  return b;
}

std::array<std::uint8_t, 14> BitmapFileHeader(std::uint32_t bfSize, std::uint32_t bfOffBits) {
  std::array<std::uint8_t, 14> b{};
  b[0] = 0x42;  // 'B'
  b[1] = 0x4D;  // 'M'
  // Bytes 6 to 9 between the two fields are reserved and keep the zeros of the initialiser.
  Put(b, 2, bfSize, 4);
  Put(b, 10, bfOffBits, 4);
  return b;
}

}  // namespace jx::platform
