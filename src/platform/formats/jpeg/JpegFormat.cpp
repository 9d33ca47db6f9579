#include "platform/formats/Formats.h"
#include "platform/formats/jpeg/JpegBandWriter.h"
#include "platform/formats/jpeg/JpegReader.h"

namespace jx::platform {

const PictureFormat& JpegFormat() {
  static const PictureFormat format{
      "JPEG",
      "JPEG",
      {"jpg", "jpeg", "jpe", "jfif"},
      {"jpg", "jpeg", "jpe", "jfif"},
      [](const std::uint8_t* head, std::size_t size) {
        return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
      },
      MakeReaderOf<JpegReader>,
      kJpegMaxSide,
      kJpegMaxProfileBytes,
  };
  return format;
}

}  // namespace jx::platform
