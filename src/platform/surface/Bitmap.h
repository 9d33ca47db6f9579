#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/surface/HeldMemory.h"

namespace jx::platform {

// One colour-table entry, in the byte order of bitmap files: blue, green, red, 0.
struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

// A device-independent bitmap: rows stored bottom-up (buffer row 0 is the bottom of the
// picture), each padded to a multiple of 4 bytes, at 1, 4, 8, 24 or 32 bits per pixel. 24-bit
// pixels are blue, green, red; 32-bit ones (pictures with their alpha) blue, green, red, alpha.
// Lower depths index the colour table; at 4 bits the left pixel is the high nibble, at 1 bit the
// leftmost pixel is the most significant bit.
class Bitmap {
 public:
  // A new, all-zero bitmap; nullptr when the size is not positive, the bit count is not 1, 4,
  // 8, 24 or 32, the buffer would pass 2^31 bytes, or the memory cannot be had. A large one may
  // be held in a temporary file (see HeldMemory.h); raises 17 when that file cannot be made.
  static std::unique_ptr<Bitmap> CreateDib(std::int32_t width, std::int32_t height,
                                           std::uint16_t bitCount,
                                           std::vector<RgbQuad> colourTable = {});

  // Padded row length in bytes; -1 when it does not fit 32 bits.
  static std::int64_t RowBytes(std::int64_t width, int bitCount);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  int BitCount() const { return bitCount_; }
  std::int32_t Stride() const { return stride_; }
  std::int32_t SizeImage() const { return stride_ * height_; }
  // Work on a mapped buffer as a whole, not row by row, runs under ReleasingPages (HeldMemory.h).
  std::uint8_t* Bits() { return bits_.get(); }
  const std::uint8_t* Bits() const { return bits_.get(); }
  // Row `y` counted from the top of the picture.
  std::uint8_t* TopRow(std::int32_t y) {
    if (mapped_) NoteHeldUse(static_cast<std::size_t>(stride_));
    return bits_.get() + static_cast<std::size_t>(height_ - 1 - y) * stride_;
  }
  const std::uint8_t* TopRow(std::int32_t y) const {
    if (mapped_) NoteHeldUse(static_cast<std::size_t>(stride_));
    return bits_.get() + static_cast<std::size_t>(height_ - 1 - y) * stride_;
  }
  const std::vector<RgbQuad>& ColourTable() const { return table_; }
  // Held in a mapped temporary file (see HeldMemory.h) rather than in memory.
  bool Mapped() const { return mapped_; }

 private:
  struct HeldDeleter {
    std::size_t size;
    bool mapped;
    void operator()(std::uint8_t* p) const { FreeHeld({p, size, mapped}); }
  };
  Bitmap() : bits_(nullptr, HeldDeleter{0, false}) {}

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  int bitCount_ = 0;
  std::int32_t stride_ = 0;
  bool mapped_ = false;
  std::unique_ptr<std::uint8_t, HeldDeleter> bits_;
  std::vector<RgbQuad> table_;
};

}  // namespace jx::platform
