/*
 * Computes padded row lengths and builds zeroed bitmaps on held memory. CreateDib makes every size
 * check before it allocates, and returns null on a rejected size or depth.
 */
#include "platform/surface/Bitmap.h"

#include <limits>

namespace jx::platform {

std::int64_t Bitmap::RowBytes(std::int64_t width, int bitCount) {
  // Rounds the bits up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32
  // bytes.
  const std::int64_t bytes = ((width * bitCount + 31) / 32) * 4;
  return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : bytes;
}

std::unique_ptr<Bitmap> Bitmap::CreateDib(std::int32_t width, std::int32_t height,
                                          std::uint16_t bitCount,
                                          std::vector<RgbQuad> colourTable) {
  if (width <= 0 || height <= 0) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    return nullptr;
  }
  const std::int64_t stride = RowBytes(width, bitCount);
  if (stride < 0) return nullptr;
  // Both factors fit 32 bits, so this 64-bit product cannot overflow before the limit is tested.
  const std::int64_t size = stride * height;
  if (size > std::numeric_limits<std::int32_t>::max()) return nullptr;
  const HeldBlock block = AllocateHeld(static_cast<std::size_t>(size));
  if (block.data == nullptr) return nullptr;
  std::unique_ptr<Bitmap> bitmap;
  try {
    bitmap.reset(new Bitmap());  // private constructor; owned at once
  } catch (...) {
    // No deleter owns the block yet, so it is released by hand.
    FreeHeld(block);
    return nullptr;
  }
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->bitCount_ = bitCount;
  bitmap->stride_ = static_cast<std::int32_t>(stride);
  bitmap->mapped_ = block.mapped;
  bitmap->bits_ =
      std::unique_ptr<std::uint8_t, HeldDeleter>(block.data, {block.size, block.mapped});
  if (bitCount <= 8) {
    // Pads a short table with black and cuts a long one, so every possible index has an entry.
    colourTable.resize(std::size_t{1} << bitCount);
    bitmap->table_ = std::move(colourTable);
  }
  return bitmap;
}

}  // namespace jx::platform
