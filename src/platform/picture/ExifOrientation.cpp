/*
 * Finds the orientation in Exif data by walking the first directory of its TIFF structure. Both
 * entry points deal with the prefix and end in TiffOrientation, where offsets count from the byte
 * order mark; whatever is missing or malformed gives 1.
 */
#include "platform/picture/ExifOrientation.h"

#include <cstring>

namespace jx::platform {

namespace {

struct TiffView {
  const std::uint8_t* data;
  std::size_t size;
  bool bigEndian;

  // Subtracts instead of adding, so a huge offset taken from the file cannot wrap; the first test
  // keeps size - offset from going below zero.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size && count <= size - offset;
  }
  std::uint16_t U16(std::size_t at) const {
    return bigEndian ? static_cast<std::uint16_t>(data[at] << 8 | data[at + 1])
                     : static_cast<std::uint16_t>(data[at + 1] << 8 | data[at]);
  }
  std::uint32_t U32(std::size_t at) const {
    return bigEndian ? (std::uint32_t{U16(at)} << 16 | U16(at + 2))
                     : (std::uint32_t{U16(at + 2)} << 16 | U16(at));
  }
};

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

int TiffOrientation(const std::uint8_t* data, std::size_t size) {
  TiffView tiff{data, size, false};
  if (!tiff.Has(0, 8)) return 1;
  if (tiff.data[0] == 'M' && tiff.data[1] == 'M') {
    tiff.bigEndian = true;
  } else if (!(tiff.data[0] == 'I' && tiff.data[1] == 'I')) {
    return 1;
  }
  if (tiff.U16(2) != 42) return 1;
  const std::uint32_t ifd = tiff.U32(4);
  if (!tiff.Has(ifd, 2)) return 1;
  const std::uint16_t count = tiff.U16(ifd);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 1 starts at 8
    // + 2 + 12 = 22.
    const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    if (!tiff.Has(entry, 12)) return 1;
    if (tiff.U16(entry) != kOrientationTag) continue;
    if (tiff.U16(entry + 2) != kTypeShort || tiff.U32(entry + 4) < 1) return 1;
    // A short fills the first two bytes of the four-byte value field in either byte order, so U16
    // is right for both.
    const int value = tiff.U16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

int ExifOrientation(const std::uint8_t* payload, std::size_t size) {
  if (payload == nullptr || size < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0) return 1;
  return TiffOrientation(payload + 6, size - 6);
}

int ExifBlockOrientation(const std::uint8_t* block, std::size_t size) {
  if (block == nullptr) return 1;
  if (size >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0) return ExifOrientation(block, size);
  return TiffOrientation(block, size);
}

}  // namespace jx::platform
