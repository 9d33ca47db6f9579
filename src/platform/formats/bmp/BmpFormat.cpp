#include "platform/formats/Formats.h"
#include "platform/formats/bmp/BmpReader.h"

namespace jx::platform {

const PictureFormat& BmpFormat() {
  static const PictureFormat format{
      "BMP",
      "Bitmap (BMP)",
      {"bmp", "dib"},
      {"bmp"},
      [](const std::uint8_t* head, std::size_t size) {
        return size >= 2 && head[0] == 0x42 && head[1] == 0x4D;  // "BM"
      },
      MakeReaderOf<BmpReader>,
      0,
      0,
  };
  return format;
}

}  // namespace jx::platform
