#include <cstring>

#include "platform/formats/Formats.h"
#include "platform/formats/avif/AvifWriter.h"
#include "platform/formats/heif/HeifReader.h"

namespace jx::platform {

// Read by the HEIF reader; the probe tells it from HEIC by its brand alone.
const PictureFormat& AvifFormat() {
  static const PictureFormat format{
      "AVIF",
      "AVIF",
      {"avif"},
      {"avif"},
      [](const std::uint8_t* head, std::size_t size) {
        return HeifReader::Recognises(head, size) &&
               (std::memcmp(head + 8, "avif", 4) == 0 || std::memcmp(head + 8, "avis", 4) == 0);
      },
      MakeReaderOf<HeifReader>,
      kAvifMaxSide,
      kLargeProfile,
  };
  return format;
}

}  // namespace jx::platform
