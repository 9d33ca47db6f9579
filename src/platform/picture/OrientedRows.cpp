/*
 * Turns a picture while its rows arrive. The constructor fixes the step between neighbouring
 * pixels of a stored row, Start finds where the row's first pixel lands, and PutRow walks from
 * there. A decoder can write straight to DirectRow when that is not null, and otherwise hands the
 * finished row to PutRow. Row numbers must lie in 0 to storedHeight - 1.
 */
#include "platform/picture/OrientedRows.h"

#include <cstring>

namespace jx::platform {

OrientedRows::OrientedRows(Bitmap& target, int orientation, std::int32_t storedWidth,
                           std::int32_t storedHeight)
    : target_(target),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      width_(storedWidth),
      height_(storedHeight) {
  const std::ptrdiff_t stride = target.Stride();
  switch (orientation_) {
    case 2:
    case 3:
      step_ = -3;
      break;
    case 5:
    case 6:
      step_ = -stride;
      break;  // down the target: rows are stored bottom-up
    case 7:
    case 8:
      step_ = stride;
      break;
    default:
      step_ = 3;
      break;
  }
}

// Where the first pixel of stored row y lands. A stored 4 x 3 picture with orientation 6 has a 3 x
// 4 target: row 0 starts in the top row at column 3 - 1 - 0 = 2 and runs down the right edge.
std::uint8_t* OrientedRows::Start(std::int32_t y) const {
  switch (orientation_) {
    case 2:
      return target_.TopRow(y) + 3 * std::ptrdiff_t{width_ - 1};
    case 3:
      return target_.TopRow(height_ - 1 - y) + 3 * std::ptrdiff_t{width_ - 1};
    case 4:
      return target_.TopRow(height_ - 1 - y);
    case 5:
      return target_.TopRow(0) + 3 * std::ptrdiff_t{y};
    case 6:
      return target_.TopRow(0) + 3 * std::ptrdiff_t{height_ - 1 - y};
    case 7:
      return target_.TopRow(width_ - 1) + 3 * std::ptrdiff_t{height_ - 1 - y};
    case 8:
      return target_.TopRow(width_ - 1) + 3 * std::ptrdiff_t{y};
    default:
      return target_.TopRow(y);
  }
}

std::uint8_t* OrientedRows::DirectRow(std::int32_t y) const {
  // A step of 3 means orientation 1 or 4; the latter only reverses the order of the rows, so each
  // stays contiguous.
  return step_ == 3 ? Start(y) : nullptr;
}

void OrientedRows::PutRow(std::int32_t y, const std::uint8_t* bgr) const {
  std::uint8_t* out = Start(y);
  if (step_ == 3) {
    std::memcpy(out, bgr, static_cast<std::size_t>(width_) * 3);
    return;
  }
  for (std::int32_t x = 0; x < width_; ++x, bgr += 3, out += step_) {
    out[0] = bgr[0];
    out[1] = bgr[1];
    out[2] = bgr[2];
  }
}

}  // namespace jx::platform
