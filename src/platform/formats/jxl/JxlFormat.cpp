#include "platform/formats/Formats.h"
#include "platform/formats/jxl/JxlReader.h"
#include "platform/formats/jxl/JxlWriter.h"

namespace jx::platform {

const PictureFormat& JxlFormat() {
  static const PictureFormat format{
      "JPEG XL",   "JPEG XL",     {"jxl"}, {"jxl"}, JxlReader::Recognises, MakeReaderOf<JxlReader>,
      kJxlMaxSide, kLargeProfile,
  };
  return format;
}

}  // namespace jx::platform
