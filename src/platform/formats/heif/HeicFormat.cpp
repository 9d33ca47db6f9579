#include "platform/formats/Formats.h"
#include "platform/formats/heif/HeicWriter.h"
#include "platform/formats/heif/HeifReader.h"

namespace jx::platform {

// Every HEIF file that is not AVIF: HEVC-coded images and the files of other brands.
const PictureFormat& HeicFormat() {
  static const PictureFormat format{
      "HEIC",
      "HEIC",
      {"heic", "heif", "hif"},
      {"heic", "heif"},
      HeifReader::Recognises,
      MakeReaderOf<HeifReader>,
      kHeicMaxSide,
      kLargeProfile,
  };
  return format;
}

}  // namespace jx::platform
