/*
 * Resamples a whole bitmap by wrapping it as a row source, letting ResampleRows pull from it, and
 * having the output rows written straight into a new bitmap of the same depth. Nothing is returned
 * unless all rows were read.
 */
#include "platform/resample/Resample.h"

#include <cstring>
#include <vector>

#include "platform/core/RuntimeError.h"
#include "platform/resample/ResampleRows.h"

namespace jx::platform {

namespace {

// The rows of a bitmap the caller keeps alive.
class BitmapRows final : public CountedRows {
 public:
  explicit BitmapRows(const Bitmap& picture)
      : CountedRows({picture.Width(), picture.Height(), picture.BitCount()},
                    picture.BitCount() / 8),
        picture_(picture) {}

 private:
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    const std::size_t bytes =
        static_cast<std::size_t>(Info().width) * static_cast<std::size_t>(PixelBytes());
    const std::int32_t first = RowsRead();
    // Copied rather than lent: ResampleRows premultiplies a 32-bit row in place, and the source
    // bitmap must stay unchanged.
    for (std::int32_t i = 0; i < count; ++i)
      std::memcpy(rows[i], picture_.TopRow(first + i), bytes);
  }

  const Bitmap& picture_;
};

}  // namespace

std::unique_ptr<Bitmap> ResamplePicture(const Bitmap& source, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0 || (source.BitCount() != 24 && source.BitCount() != 32)) {
    Raise(err::kInvalidCall);
  }
  auto result = Bitmap::CreateDib(w, h, static_cast<std::uint16_t>(source.BitCount()));
  if (!result) Raise(err::kOutOfMemory);
  ResampleRows rows(std::make_unique<BitmapRows>(source), w, h);
  constexpr std::int32_t kBand = 64;
  std::vector<std::uint8_t*> band(kBand);
  // Rows are asked for in bands through pointers into the result; h = 150 gives bands of 64, 64
  // and 22.
  for (std::int32_t y = 0; y < h; y += kBand) {
    const std::int32_t count = std::min(kBand, h - y);
    for (std::int32_t i = 0; i < count; ++i) band[std::size_t(i)] = result->TopRow(y + i);
    rows.Read(band.data(), count);
  }
  return result;
}

}  // namespace jx::platform
