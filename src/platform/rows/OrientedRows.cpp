/*
 * Writes the rows of a stored picture into a target bitmap, mirrored or turned by an orientation
 * from 1 to 8. A stored row becomes a start address in the target plus a fixed byte step between
 * pixels, so the same copying serves all orientations. When rows turn into columns of a mapped
 * target, PutRow collects them and PlaceWaiting writes the batch one target row at a time;
 * otherwise they are placed at once.
 */
#include "platform/rows/OrientedRows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/surface/HeldMemory.h"

namespace jx::platform {

// An orientation outside 1 to 8 counts as 1. The stored size is the one before turning: for 5 to 8
// the target has to be storedHeight wide and storedWidth high.
OrientedRows::OrientedRows(Bitmap& target, int orientation, std::int32_t storedWidth,
                           std::int32_t storedHeight)
    : target_(target),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      width_(storedWidth),
      height_(storedHeight),
      pixelBytes_(target.BitCount() / 8) {
  const std::ptrdiff_t stride = target.Stride();
  const std::ptrdiff_t n = pixelBytes_;
  switch (orientation_) {
    case 2:
    case 3:
      step_ = -n;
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
      step_ = n;
      break;
  }
  if (target.Mapped() && (step_ == stride || step_ == -stride)) {
    // About 8 MiB of stored rows: each flush touches every row of the target once.
    constexpr std::int64_t kWaitingBytes = 8 << 20;
    const std::int64_t rowBytes = std::int64_t{width_} * n;
    // At least one row and at most the whole picture: 4000 pixels of 3 bytes make 12000 bytes a
    // row, so up to 699 rows wait.
    batchRows_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        kWaitingBytes / std::max<std::int64_t>(rowBytes, 1), 1, std::max(height_, 1)));
    waiting_.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(batchRows_));
    starts_.resize(static_cast<std::size_t>(batchRows_));
  }
}

// Places rows still waiting when the input ended early, so the target must outlive this object.
OrientedRows::~OrientedRows() {
  PlaceWaiting();
}

// Where pixel 0 of stored row y lands. For orientation 6 and a stored 4 x 3 picture, row 0 starts
// at column 2 of the target's top row and runs down; row 2 starts at column 0.
std::uint8_t* OrientedRows::Start(std::int32_t y) const {
  const std::ptrdiff_t n = pixelBytes_;
  switch (orientation_) {
    case 2:
      return target_.TopRow(y) + n * std::ptrdiff_t{width_ - 1};
    case 3:
      return target_.TopRow(height_ - 1 - y) + n * std::ptrdiff_t{width_ - 1};
    case 4:
      return target_.TopRow(height_ - 1 - y);
    case 5:
      return target_.TopRow(0) + n * std::ptrdiff_t{y};
    case 6:
      return target_.TopRow(0) + n * std::ptrdiff_t{height_ - 1 - y};
    case 7:
      return target_.TopRow(width_ - 1) + n * std::ptrdiff_t{height_ - 1 - y};
    case 8:
      return target_.TopRow(width_ - 1) + n * std::ptrdiff_t{y};
    default:
      return target_.TopRow(y);
  }
}

// Non-null only where pixels run left to right (orientations 1 and 4), so a caller may fill the
// row in place; for null it has to use PutRow.
std::uint8_t* OrientedRows::DirectRow(std::int32_t y) const {
  return step_ == pixelBytes_ ? Start(y) : nullptr;
}

void OrientedRows::PutRow(std::int32_t y, const std::uint8_t* bgr) const {
  if (batchRows_ == 0) {
    Place(y, bgr);
    return;
  }
  // A batch remembers just its first row and its length, so it must be consecutive; a row out of
  // sequence flushes it first.
  if (waitingRows_ > 0 && y != firstWaiting_ + waitingRows_) PlaceWaiting();
  const auto rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(pixelBytes_);
  if (waitingRows_ == 0) firstWaiting_ = y;
  std::memcpy(waiting_.data() + rowBytes * static_cast<std::size_t>(waitingRows_), bgr, rowBytes);
  ++waitingRows_;
  // The last stored row also flushes, so a picture delivered in order is complete without waiting
  // for the destructor.
  if (waitingRows_ == batchRows_ || y == height_ - 1) PlaceWaiting();
}

void OrientedRows::PlaceWaiting() const {
  if (waitingRows_ == 0) return;
  const auto n = static_cast<std::size_t>(pixelBytes_);
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * n;
  const auto count = static_cast<std::size_t>(waitingRows_);
  for (std::size_t b = 0; b < count; ++b) {
    starts_[b] = Start(firstWaiting_ + static_cast<std::int32_t>(b));
  }
  // Target row by target row: the waiting rows' pixels there lie side by side.
  for (std::int32_t x = 0; x < width_; ++x) {
    // Pixel x of each waiting row lies the same step from its start, hence in one target row.
    const std::ptrdiff_t at = step_ * x;
    const std::uint8_t* in = waiting_.data() + n * static_cast<std::size_t>(x);
    for (std::size_t b = 0; b < count; ++b, in += rowBytes) std::memcpy(starts_[b] + at, in, n);
  }
  waitingRows_ = 0;
  ReleaseHeldPages();
}

void OrientedRows::Place(std::int32_t y, const std::uint8_t* bgr) const {
  std::uint8_t* out = Start(y);
  const auto n = static_cast<std::size_t>(pixelBytes_);
  if (step_ == pixelBytes_) {
    std::memcpy(out, bgr, static_cast<std::size_t>(width_) * n);
    return;
  }
  // Each pixel's size spelled out, so that its copy is a move or two rather than a call.
  const auto put = [&](auto size) {
    for (std::int32_t x = 0; x < width_; ++x, bgr += size, out += step_) {
      std::memcpy(out, bgr, size);
    }
  };
  // Anything but 4 bytes is copied as 3, so the target has to be 24 or 32 bits deep.
  if (n == 4) {
    put(std::integral_constant<std::size_t, 4>{});
  } else {
    put(std::integral_constant<std::size_t, 3>{});
  }
}

}  // namespace jx::platform
