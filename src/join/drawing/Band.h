#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/surface/PixelBlock.h"

namespace jx {

namespace colour {
class ColourConversion;
}

// Pixels of a band drawn from a picture whose colours are still to be converted: rows `row` ..
// `row + rows - 1` of the band (from its top), `width` pixels from `x`.
struct BandConversion {
  const colour::ColourConversion* conversion = nullptr;
  std::int32_t row = 0;
  std::int32_t rows = 0;
  std::int32_t x = 0;
  std::int32_t width = 0;
};

// A band of consecutive rows of an output part, 24-bit blue-green-red (32-bit with alpha after
// it for an output that keeps transparency). The rows lie bottom-up
// in one block, each padded with zeros to a multiple of 4 bytes, exactly as they stand in a
// 24-bit bitmap file, so a bitmap writer puts a whole band in place with one write.
class Band {
 public:
  Band(std::int32_t width, std::int32_t capacity, int bytesPerPixel = 3)
      : width_(width),
        capacity_(capacity),
        bytesPerPixel_(bytesPerPixel),
        pixelBytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel)),
        stride_((static_cast<std::int64_t>(width) * bytesPerPixel + 3) & ~std::int64_t{3}),
        bytes_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(capacity)),
        rows_(static_cast<std::size_t>(capacity)) {
    // Drawing writes every pixel of a band; the padding after each row is never drawn.
    for (std::int32_t i = 0; i < capacity; ++i) {
      std::memset(bytes_.Data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride_) +
                      pixelBytes_,
                  0, static_cast<std::size_t>(stride_) - pixelBytes_);
    }
  }

  // Takes rows top .. top + count - 1 of the part (count at most the capacity).
  void Reset(std::int32_t top, std::int32_t count) {
    top_ = top;
    count_ = count;
    conversions_.clear();
    conversionsTaken_ = conversionsDone_ = 0;
    for (std::int32_t i = 0; i < count; ++i) rows_[static_cast<std::size_t>(i)] = Row(i);
  }

  // Notes that a row span drawn into the band is to be converted (merged into the last note when
  // it continues it).
  void AddConversion(const colour::ColourConversion* conversion, std::int32_t row, std::int32_t x,
                     std::int32_t width) {
    if (!conversions_.empty()) {
      BandConversion& last = conversions_.back();
      if (last.conversion == conversion && last.x == x && last.width == width &&
          last.row + last.rows == row) {
        ++last.rows;
        return;
      }
    }
    conversions_.push_back({conversion, row, 1, x, width});
  }
  const std::vector<BandConversion>& Conversions() const { return conversions_; }
  // Cuts the notes into pieces of at most `pixels` pixels (a row at least), so that several
  // threads can share them.
  void SplitConversions(std::int64_t pixels) {
    std::vector<BandConversion> pieces;
    for (const BandConversion& c : conversions_) {
      const auto rows = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(pixels / std::max(c.width, 1), 1, std::max(c.rows, 1)));
      for (std::int32_t r = 0; r < c.rows; r += rows) {
        pieces.push_back({c.conversion, c.row + r, std::min(rows, c.rows - r), c.x, c.width});
      }
    }
    conversions_ = std::move(pieces);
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
  int PixelBytes() const { return bytesPerPixel_; }
  // Row i of the band, counted from its top.
  std::uint8_t* Row(std::int32_t i) {
    return bytes_.Data() +
           static_cast<std::size_t>(count_ - 1 - i) * static_cast<std::size_t>(stride_);
  }
  // The rows top-down, as encoders take them.
  const std::uint8_t* const* Rows() const { return rows_.data(); }
  // The whole band as it stands in a bitmap file: Count() rows, bottom row first.
  const std::uint8_t* FileBytes() const { return bytes_.Data(); }

 private:
  std::int32_t width_;
  std::int32_t capacity_;
  int bytesPerPixel_;
  std::size_t pixelBytes_;  // of one row, without its padding
  std::int64_t stride_;
  platform::PixelBlock bytes_;
  std::vector<std::uint8_t*> rows_;
  std::vector<BandConversion> conversions_;
  // Pieces of conversions_ taken and finished; kept by the pipeline under its lock.
  friend class BandPipeline;
  std::size_t conversionsTaken_ = 0;
  std::size_t conversionsDone_ = 0;
  std::int32_t top_ = 0;
  std::int32_t count_ = 0;
};

}  // namespace jx
