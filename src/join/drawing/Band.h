#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace jx {

// A band of consecutive rows of an output part, 24-bit blue-green-red (32-bit with alpha after
// it for an output that keeps transparency). The rows lie bottom-up
// in one block, each padded with zeros to a multiple of 4 bytes, exactly as they stand in a
// 24-bit bitmap file, so a bitmap writer puts a whole band in place with one write.
class Band {
 public:
  Band(std::int32_t width, std::int32_t capacity, int bytesPerPixel = 3)
      : width_(width),
        capacity_(capacity),
        pixelBytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel)),
        stride_((static_cast<std::int64_t>(width) * bytesPerPixel + 3) & ~std::int64_t{3}),
        bytes_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(capacity)),
        rows_(static_cast<std::size_t>(capacity)) {}

  // Takes rows top .. top + count - 1 of the part (count at most the capacity).
  void Reset(std::int32_t top, std::int32_t count) {
    top_ = top;
    count_ = count;
    for (std::int32_t i = 0; i < count; ++i) rows_[static_cast<std::size_t>(i)] = Row(i);
  }

  // Sets every pixel byte of the band's rows to `value`; the padding stays zero.
  void Poison(std::uint8_t value) {
    for (std::int32_t i = 0; i < count_; ++i) std::memset(Row(i), value, pixelBytes_);
  }

  std::int32_t Width() const { return width_; }
  std::int32_t Capacity() const { return capacity_; }
  std::int32_t Top() const { return top_; }
  std::int32_t Count() const { return count_; }
  std::int64_t Stride() const { return stride_; }
  // Row i of the band, counted from its top.
  std::uint8_t* Row(std::int32_t i) {
    return bytes_.data() +
           static_cast<std::size_t>(count_ - 1 - i) * static_cast<std::size_t>(stride_);
  }
  // The rows top-down, as encoders take them.
  const std::uint8_t* const* Rows() const { return rows_.data(); }
  // The whole band as it stands in a bitmap file: Count() rows, bottom row first.
  const std::uint8_t* FileBytes() const { return bytes_.data(); }

 private:
  std::int32_t width_;
  std::int32_t capacity_;
  std::size_t pixelBytes_;  // of one row, without its padding
  std::int64_t stride_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t*> rows_;
  std::int32_t top_ = 0;
  std::int32_t count_ = 0;
};

}  // namespace jx
