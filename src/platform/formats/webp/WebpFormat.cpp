/*
 * Describes WebP to the rest of the program as one PictureFormat, tying together its recognition
 * test, reader, size limit and encoder. It is built on the first call and shared by later ones.
 */
#include <cstring>

#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/webp/WebpReader.h"
#include "platform/formats/webp/WebpWriter.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakeWebp(const EncoderSetup& s) {
  return MakeWebpRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality, s.lossless,
                            s.iccProfile);
}

}  // namespace

const PictureFormat& WebpFormat() {
  static const PictureFormat format{
      "WebP",
      "WebP",
      {"webp"},
      {"webp"},
      [](const std::uint8_t* head, std::size_t size) {
        // The length test keeps both comparisons inside the buffer; bytes 4 to 7 hold the RIFF
        // size, which varies.
        return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 &&
               std::memcmp(head + 8, "WEBP", 4) == 0;
      },
      MakeReaderOf<WebpReader>,
      kWebpMaxSide,
      kLargeProfile,
      HeldWhole(MakeWebp),
  };
  return format;
}

}  // namespace jx::platform
