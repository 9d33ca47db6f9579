#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rows/PictureRows.h"

namespace jx::platform {

// What turns a picture's colours into the output's, a row at a time; safe to use from several
// threads at once.
class RowConversion {
 public:
  virtual ~RowConversion() = default;
  // `width` pixels of blue-green-red (pixelBytes 3) or blue-green-red-alpha (4, the alpha left
  // as it is), in place.
  virtual void ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes) const = 0;
};

// What is done to a picture's rows between reading and placing.
struct RowStages {
  // The rectangle of the picture kept; a width of 0 keeps all of it.
  struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
  };
  Rect crop;
  // The size the rows are stretched to (see ResampleRows); 0 leaves them as they are.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Set: the colours are converted (see ConvertedRows), with alpha laid over `over` after it.
  std::shared_ptr<const RowConversion> conversion;
  std::optional<RgbQuad> over;
};

// `rows` through the stages asked for, always in this order: cropped, stretched, converted. A
// crop of the whole picture is no stage. Raises 5 for a crop outside the picture or a size that
// is not positive, 7 when memory cannot be had.
std::unique_ptr<PictureRows> StageRows(std::unique_ptr<PictureRows> rows, const RowStages& stages);

// A picture's rows with their colours converted as they are read. With `over`, rows that carry
// alpha are composited over that colour after the conversion, and come out 3 bytes a pixel: the
// background is in the output's colours, so it is laid under the converted picture.
class ConvertedRows final : public PictureRows {
 public:
  ConvertedRows(std::unique_ptr<PictureRows> source,
                std::shared_ptr<const RowConversion> conversion, std::optional<RgbQuad> over);

  const PictureInfo& Info() const override { return source_->Info(); }
  int PixelBytes() const override { return composite_ ? 3 : source_->PixelBytes(); }
  void Read(std::uint8_t* const* rows, std::int32_t count) override;
  std::int32_t RowsRead() const override { return source_->RowsRead(); }

 private:
  std::unique_ptr<PictureRows> source_;
  std::shared_ptr<const RowConversion> conversion_;
  RgbQuad over_{};
  bool composite_ = false;
  std::vector<std::uint8_t> scratch_;  // one row with alpha, when compositing
};

}  // namespace jx::platform
