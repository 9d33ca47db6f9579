/*
 * Describes bitmaps to the format list in a single entry that ties together names, signature test,
 * reader and row encoder.
 */
#include "platform/formats/Formats.h"
#include "platform/formats/bmp/BmpReader.h"
#include "platform/formats/bmp/BmpWriter.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakeBmp(const EncoderSetup& s) {
  return MakeBmpRowEncoder(s.file, s.width, s.height, s.bits, s.table);
}

}  // namespace

// The entry is built on the first call and shared by later ones, so the reference stays valid.
const PictureFormat& BmpFormat() {
  static const PictureFormat format{
      "BMP",
      "Bitmap (BMP)",
      {"bmp", "dib"},
      {"bmp"},
      [](const std::uint8_t* head, std::size_t size) {
        // The size test comes first, so a shorter head is not read past its end.
        return size >= 2 && head[0] == 0x42 && head[1] == 0x4D;  // "BM"
      },
      MakeReaderOf<BmpReader>,
      0,
      0,
      // clang-format off
      {AlphaStore::kNone, Holding::kStreams, PaletteRows::kIndices,
       {1, 4, 8, 24}, {0, 0, 0, 0}, true, MakeBmp},
      // clang-format on
  };
  return format;
}

}  // namespace jx::platform
