#include <cstring>

#include "platform/formats/Formats.h"
#include "platform/formats/webp/WebpReader.h"
#include "platform/formats/webp/WebpWriter.h"

namespace jx::platform {

const PictureFormat& WebpFormat() {
  static const PictureFormat format{
      "WebP",
      "WebP",
      {"webp"},
      {"webp"},
      [](const std::uint8_t* head, std::size_t size) {
        return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 &&
               std::memcmp(head + 8, "WEBP", 4) == 0;
      },
      MakeReaderOf<WebpReader>,
      kWebpMaxSide,
      kLargeProfile,
  };
  return format;
}

}  // namespace jx::platform
