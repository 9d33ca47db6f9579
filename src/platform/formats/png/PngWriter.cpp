/*
 * Checks a bitmap's depth and palette, then hands its rows, top first, in bands to a
 * PngBandWriter, committing the output file only once the writer has finished.
 */
#include <vector>

#include "platform/compress/ParallelDeflate.h"
#include "platform/formats/png/PngBandWriter.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

void WritePng(const Bitmap& picture, const std::string& path) {
  const int bits = picture.BitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  // The table must match the depth exactly: 16 entries at 4 bits, no fewer.
  if (bits != 24 && picture.ColourTable().size() != (std::size_t{1} << bits)) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  OutputFile file(path);
  {
    PngBandWriter writer(file.Stream(), picture.Width(), picture.Height(), bits,
                         picture.ColourTable(), DeflateThreads());
    constexpr std::int32_t kBand = 64;
    std::vector<const std::uint8_t*> rows(kBand);
    for (std::int32_t y = 0; y < picture.Height(); y += kBand) {
      // The last band takes what is left: 150 rows go as 64, 64 and 22.
      const std::int32_t count = std::min(kBand, picture.Height() - y);
      for (std::int32_t i = 0; i < count; ++i) rows[std::size_t(i)] = picture.TopRow(y + i);
      writer.Write(rows.data(), count);
    }
    // Must precede Commit; the block then destroys the writer while its stream still exists.
    writer.Finish();
  }
  file.Commit();
}

}  // namespace jx::platform
