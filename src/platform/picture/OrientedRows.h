#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Places the rows of a picture as stored (top-down, blue-green-red, or with alpha after them
// for a 32-bit target) into the upright bitmap that an Exif orientation (1 to 8) asks for, so that
// turning a photograph costs no second copy of it. Orientations 5 to 8 swap width and height.
class OrientedRows {
 public:
  // `target` has the upright size; storedWidth x storedHeight is the size as stored.
  OrientedRows(Bitmap& target, int orientation, std::int32_t storedWidth,
               std::int32_t storedHeight);

  static bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

  // Where stored row y can be decoded in place, when it lands as one unflipped row; else null.
  std::uint8_t* DirectRow(std::int32_t y) const;
  // Copies stored row y (storedWidth pixels of the target's size) to its place.
  void PutRow(std::int32_t y, const std::uint8_t* bgr) const;

 private:
  std::uint8_t* Start(std::int32_t y) const;

  Bitmap& target_;
  int orientation_;
  std::int32_t width_;
  std::int32_t height_;
  std::ptrdiff_t pixelBytes_;
  std::ptrdiff_t step_;  // bytes from one stored pixel of a row to the next in the target
};

}  // namespace jx::platform
