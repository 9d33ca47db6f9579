/*
 * Describes JPEG XL as one table entry, joining its extension, signature test, reader, largest
 * side and encoder factory.
 */
#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/jxl/JxlReader.h"
#include "platform/formats/jxl/JxlWriter.h"

namespace jx::platform {

namespace {

// Only 32-bit rows carry alpha into the file.
std::unique_ptr<RowEncoder> MakeJxl(const EncoderSetup& s) {
  return MakeJxlRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality, s.lossless,
                           s.iccProfile);
}

}  // namespace

const PictureFormat& JxlFormat() {
  // Built on the first call; later calls return the same object.
  static const PictureFormat format{
      "JPEG XL",
      "JPEG XL",
      {"jxl"},
      {"jxl"},
      JxlReader::Recognises,
      MakeReaderOf<JxlReader>,
      kJxlMaxSide,
      kLargeProfile,
      HeldWhole(MakeJxl),
  };
  return format;
}

}  // namespace jx::platform
