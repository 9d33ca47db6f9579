/*
 * Builds the TIFF PictureFormat, joining TiffReader's recognition and reading to a strip writer
 * set up from an EncoderSetup.
 */
#include "platform/compress/ParallelDeflate.h"
#include "platform/formats/Formats.h"
#include "platform/formats/tiff/TiffBandWriter.h"
#include "platform/formats/tiff/TiffReader.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakeTiff(const EncoderSetup& s) {
  // Null without a profile, and the writer then embeds none.
  return MakeTiffBandWriter(s.file, s.width, s.height, s.bits, s.table, DeflateThreads(s.threads),
                            s.iccProfile.get());
}

}  // namespace

const PictureFormat& TiffFormat() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const PictureFormat format{
      "TIFF",
      "TIFF",
      {"tif", "tiff"},
      {"tif", "tiff"},
      TiffReader::Recognises,
      MakeReaderOf<TiffReader>,
      0,
      kLargeProfile,
      StreamedWithPalette(MakeTiff),
  };
  return format;
}

}  // namespace jx::platform
