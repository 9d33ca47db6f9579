/*
 * Builds a chain of row sources in which each stage owns the one before it, so that a read from
 * the last pulls rows through the others. A stage that isn't asked for adds no object, and with
 * none the source itself is returned. The colour stage converts in the caller's rows, or through a
 * one-row buffer when it also composites.
 */
#include "platform/rows/RowStages.h"

#include <utility>

#include "platform/picture/PictureReader.h"
#include "platform/resample/ResampleRows.h"
#include "platform/rows/CropRows.h"

namespace jx::platform {

std::unique_ptr<PictureRows> StageRows(std::unique_ptr<PictureRows> rows, const RowStages& stages) {
  const RowStages::Rect& crop = stages.crop;
  const PictureInfo& info = rows->Info();
  if (crop.width != 0 &&
      (crop.x != 0 || crop.y != 0 || crop.width != info.width || crop.height != info.height)) {
    rows = std::make_unique<CropRows>(std::move(rows), crop.x, crop.y, crop.width, crop.height);
  }
  // Either side being set makes the stage, so 800 x 0 reaches ResampleRows instead of passing as
  // no stretch.
  if (stages.width != 0 || stages.height != 0) {
    rows = std::make_unique<ResampleRows>(std::move(rows), stages.width, stages.height);
  }
  if (stages.conversion) {
    rows = std::make_unique<ConvertedRows>(std::move(rows), stages.conversion, stages.over);
  }
  return rows;
}

ConvertedRows::ConvertedRows(std::unique_ptr<PictureRows> source,
                             std::shared_ptr<const RowConversion> conversion,
                             std::optional<RgbQuad> over)
    : source_(std::move(source)), conversion_(std::move(conversion)) {
  // Asks source_, since the move has emptied the parameter. Rows of 3 bytes carry no alpha, so
  // `over` changes nothing for them.
  composite_ = over.has_value() && source_->PixelBytes() == 4;
  if (composite_) {
    over_ = *over;
    scratch_.resize(static_cast<std::size_t>(source_->Info().width) * 4);
  }
}

void ConvertedRows::Read(std::uint8_t* const* rows, std::int32_t count) {
  const std::int32_t width = source_->Info().width;
  if (!composite_) {
    source_->Read(rows, count);
    for (std::int32_t i = 0; i < count; ++i) {
      conversion_->ConvertRow(rows[i], width, source_->PixelBytes());
    }
    return;
  }
  PictureReading over;
  over.background = over_;
  std::uint8_t* const scratch = scratch_.data();
  for (std::int32_t i = 0; i < count; ++i) {
    // The caller's rows have room for 3 bytes a pixel, so the 4-byte row is read into scratch: at
    // width 100, 400 bytes in and 300 out.
    source_->Read(&scratch, 1);
    conversion_->ConvertRow(scratch, width, 4);
    const std::uint8_t* in = scratch;
    std::uint8_t* out = rows[i];
    for (std::int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      PutPixel(out, in[0], in[1], in[2], in[3], over);
    }
  }
}

}  // namespace jx::platform
