#pragma once
#include <cstdint>
#include <memory>

#include "platform/rows/PictureRows.h"

namespace jx::platform {

// The rows of another picture resampled to width x height, pulling its rows only as they are
// needed and holding a few. Along each axis that keeps or loses pixels, each output pixel is the
// coverage-weighted mean of the source pixels under it (area averaging), exactly as
// ResamplePicture draws it; along an axis that gains pixels, Catmull-Rom interpolation between
// the four nearest source pixels (edges repeated), so that enlarging draws no blocks. Raises 5
// for a size that is not positive and 7 when memory cannot be had; the source's errors pass.
// Rows with alpha are resampled with their colours multiplied by it, so that clear pixels lend
// no colour to their neighbours, and handed out straight again.
class ResampleRows final : public PictureRows {
 public:
  ResampleRows(std::unique_ptr<PictureRows> source, std::int32_t width, std::int32_t height);
  ~ResampleRows() override;

  const PictureInfo& Info() const override { return info_; }
  int PixelBytes() const override { return source_->PixelBytes(); }
  void Read(std::uint8_t* const* rows, std::int32_t count) override;
  std::int32_t RowsRead() const override { return next_; }

 private:
  struct State;
  std::unique_ptr<PictureRows> source_;
  PictureInfo info_;
  std::int32_t next_ = 0;
  std::unique_ptr<State> state_;
};

}  // namespace jx::platform
