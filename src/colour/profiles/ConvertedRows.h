#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "colour/profiles/ColourConversion.h"
#include "platform/rows/PictureRows.h"

namespace jx::colour {

// A picture's rows with their colours converted as they are read. With `over`, rows that carry
// alpha are composited over that colour after the conversion, and come out 3 bytes a pixel: the
// background is in the output's colours, so it is laid under the converted picture.
class ConvertedRows final : public platform::PictureRows {
 public:
  ConvertedRows(std::unique_ptr<platform::PictureRows> source,
                std::shared_ptr<const ColourConversion> conversion,
                std::optional<platform::RgbQuad> over);

  const platform::PictureInfo& Info() const override { return source_->Info(); }
  int PixelBytes() const override { return composite_ ? 3 : source_->PixelBytes(); }
  void Read(std::uint8_t* const* rows, std::int32_t count) override;
  std::int32_t RowsRead() const override { return source_->RowsRead(); }

 private:
  std::unique_ptr<platform::PictureRows> source_;
  std::shared_ptr<const ColourConversion> conversion_;
  platform::RgbQuad over_{};
  bool composite_ = false;
  std::vector<std::uint8_t> scratch_;  // one row with alpha, when compositing
};

}  // namespace jx::colour
