/*
 * Defines the AVIF row of the format table: HeifReader reads the files and the AVIF row encoder
 * writes them, each picture held whole.
 */
#include <cstring>

#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/avif/AvifWriter.h"
#include "platform/formats/heif/HeifReader.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakeAvif(const EncoderSetup& s) {
  // Rows of 32 bits are the ones that carry alpha.
  return MakeAvifRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality, s.lossless,
                            s.iccProfile);
}

}  // namespace

// Read by the HEIF reader; the probe tells it from HEIC by its brand alone.
const PictureFormat& AvifFormat() {
  static const PictureFormat format{
      "AVIF",
      "AVIF",
      {"avif"},
      {"avif"},
      [](const std::uint8_t* head, std::size_t size) {
        // Recognises has to come first: the comparisons read bytes 8 to 11, the major brand,
        // without checking size themselves.
        return HeifReader::Recognises(head, size) &&
               (std::memcmp(head + 8, "avif", 4) == 0 || std::memcmp(head + 8, "avis", 4) == 0);
      },
      MakeReaderOf<HeifReader>,
      kAvifMaxSide,
      kLargeProfile,
      HeldWhole(MakeAvif),
  };
  return format;
}

}  // namespace jx::platform
