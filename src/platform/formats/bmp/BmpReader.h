#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

// What a bitmap file's headers say, checked against each other and against the file's size.
struct BmpLayout {
  std::uint32_t dataOffset = 0;
  std::uint32_t headerSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // always positive; topDown tells the row order
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = 0;         // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields (6 with alpha)
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  bool alpha = false;
  std::uint32_t paletteOffset = 0;
  int paletteEntrySize = 4;
  std::uint32_t paletteEntries = 0;
};

// Bitmap files, read by our own code: headers of 12, 16, 40, 52, 56, 64, 108 and 124 bytes;
// 1, 2, 4 and 8 bits with full or short palettes; RLE8 and RLE4; 16 and 32 bits plain or with
// any bit-field masks; 24 bits; bottom-up and top-down rows; alpha, where the header declares
// it, composited over the background colour.
class BmpReader final : public PictureReader {
 public:
  BmpReader(ByteSource& source, const PictureReading& limits);
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;
  // Plain and bit-field rows read by bands from their places in the file; run-length rows a
  // band at a time from an index of where each band's data starts.
  std::unique_ptr<PictureRows> StartRows() override;

 private:
  BmpLayout ReadLayout();
  std::unique_ptr<Bitmap> DecodeWhole(const BmpLayout& layout);
  // Plain and bit-field rows; false when alpha was declared but every alpha value is zero.
  bool ReadRows(const BmpLayout& layout, Bitmap& picture, bool useAlpha);
  void ReadRle(const BmpLayout& layout, Bitmap& picture);

  ByteSource& source_;
  PictureReading limits_;
};

}  // namespace jx::platform
