/*
 * Cuts a rectangle out of a stream of rows without holding more than one source row. The rectangle
 * is checked during construction; the rows above it are skipped on the first read that asks for
 * any, and rows below it are never pulled.
 */
#include "platform/rows/CropRows.h"

#include <cstring>

#include "platform/core/RuntimeError.h"

namespace jx::platform {

namespace {

PictureInfo CroppedInfo(const PictureRows& source, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height) {
  const PictureInfo& in = source.Info();
  // Compared in 64 bits: x + width must not wrap.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || std::int64_t{x} + width > in.width ||
      std::int64_t{y} + height > in.height) {
    Raise(err::kInvalidCall);
  }
  return {width, height, 24, in.colour};
}

}  // namespace

// The base is initialised before source_, so the checks and PixelBytes() still see the source
// before it is moved from.
CropRows::CropRows(std::unique_ptr<PictureRows> source, std::int32_t x, std::int32_t y,
                   std::int32_t width, std::int32_t height)
    : CountedRows(CroppedInfo(*source, x, y, width, height), source->PixelBytes()),
      source_(std::move(source)),
      x_(x),
      y_(y) {}

void CropRows::ReadNext(std::uint8_t* const* rows, std::int32_t count) {
  if (count == 0) return;
  const bool wholeRows = x_ == 0 && Info().width == source_->Info().width;
  // The scratch row is needed only to drop rows or cut columns; a full-width crop from the top
  // never allocates it.
  if (row_.empty() && (y_ > 0 || !wholeRows)) {
    row_.resize(static_cast<std::size_t>(source_->Info().width) *
                static_cast<std::size_t>(source_->PixelBytes()));
  }
  std::uint8_t* scratch = row_.data();
  while (source_->RowsRead() < y_) source_->Read(&scratch, 1);
  if (wholeRows) {
    source_->Read(rows, count);
  } else {
    const auto n = static_cast<std::size_t>(source_->PixelBytes());
    const std::size_t offset = static_cast<std::size_t>(x_) * n;
    const std::size_t bytes = static_cast<std::size_t>(Info().width) * n;
    // With x = 10 and 3-byte pixels, each copy starts 30 bytes into the scratch row.
    for (std::int32_t i = 0; i < count; ++i) {
      source_->Read(&scratch, 1);
      std::memcpy(rows[i], scratch + offset, bytes);
    }
  }
}

}  // namespace jx::platform
