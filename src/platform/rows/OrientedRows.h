#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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
  // Places the rows still waiting (see PutRow).
  ~OrientedRows();
  OrientedRows(const OrientedRows&) = delete;
  OrientedRows& operator=(const OrientedRows&) = delete;

  static bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

  // Where stored row y can be decoded in place, when it lands as one unflipped row; else null.
  std::uint8_t* DirectRow(std::int32_t y) const;
  // Copies stored row y (storedWidth pixels of the target's size) to its place. A row that
  // becomes a column of a target held in a mapped file waits with the rows after it, so that
  // each of the target's rows is visited once for many of them rather than once for each;
  // they are placed by the last row, a row out of turn, or the destructor.
  void PutRow(std::int32_t y, const std::uint8_t* bgr) const;

 private:
  std::uint8_t* Start(std::int32_t y) const;
  void Place(std::int32_t y, const std::uint8_t* bgr) const;
  void PlaceWaiting() const;

  Bitmap& target_;
  int orientation_;
  std::int32_t width_;
  std::int32_t height_;
  std::ptrdiff_t pixelBytes_;
  std::ptrdiff_t step_;         // bytes from one stored pixel of a row to the next in the target
  std::int32_t batchRows_ = 0;  // rows that wait together; 0: each row is placed at once
  mutable std::vector<std::uint8_t> waiting_;
  mutable std::vector<std::uint8_t*> starts_;
  mutable std::int32_t firstWaiting_ = 0;
  mutable std::int32_t waitingRows_ = 0;
};

}  // namespace jx::platform
