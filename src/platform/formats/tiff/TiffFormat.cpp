#include "platform/formats/Formats.h"
#include "platform/formats/tiff/TiffReader.h"

namespace jx::platform {

const PictureFormat& TiffFormat() {
  static const PictureFormat format{
      "TIFF",
      "TIFF",
      {"tif", "tiff"},
      {"tif", "tiff"},
      TiffReader::Recognises,
      MakeReaderOf<TiffReader>,
      0,
      kLargeProfile,
  };
  return format;
}

}  // namespace jx::platform
