/*
 * Hands out another source's rows with their colours already converted. Read converts them in the
 * caller's own buffers or, when compositing, brings one row at a time into scratch_, converts it
 * there and blends it into the caller's row.
 */
#include "colour/profiles/ConvertedRows.h"

#include <utility>

#include "platform/picture/PictureReader.h"

namespace jx::colour {

ConvertedRows::ConvertedRows(std::unique_ptr<platform::PictureRows> source,
                             std::shared_ptr<const ColourConversion> conversion,
                             std::optional<platform::RgbQuad> over)
    : source_(std::move(source)), conversion_(std::move(conversion)) {
  // A source without alpha has nothing to blend, so `over` is then ignored and the pixel size
  // stays the source's.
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
  platform::ReadLimits over;
  over.background = over_;
  std::uint8_t* const scratch = scratch_.data();
  for (std::int32_t i = 0; i < count; ++i) {
    // One row a call, because scratch_ holds one 4-byte-a-pixel row and the caller's rows are
    // sized for 3.
    source_->Read(&scratch, 1);
    conversion_->ConvertRow(scratch, width, 4);
    const std::uint8_t* in = scratch;
    std::uint8_t* out = rows[i];
    for (std::int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      platform::PutPixel(out, in[0], in[1], in[2], in[3], over);
    }
  }
}

}  // namespace jx::colour
