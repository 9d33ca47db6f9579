#include <cstring>

#include "platform/formats/Formats.h"
#include "platform/formats/gif/GifBandWriter.h"
#include "platform/formats/gif/GifReader.h"

namespace jx::platform {

const PictureFormat& GifFormat() {
  static const PictureFormat format{
      "GIF",
      "GIF",
      {"gif"},
      {"gif"},
      [](const std::uint8_t* head, std::size_t size) {
        return size >= 6 &&
               (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
      },
      MakeReaderOf<GifReader>,
      kGifMaxSide,
      0,
  };
  return format;
}

}  // namespace jx::platform
