/*
 * Describes GIF as one PictureFormat: how its first bytes are recognised, which reader decodes it,
 * and two ways to write it, a row encoder built from an EncoderSetup and a whole-bitmap writer
 * into a StagedFile.
 */
#include <cstring>

#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/gif/GifBandWriter.h"
#include "platform/formats/gif/GifEncoder.h"
#include "platform/formats/gif/GifReader.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakeGif(const EncoderSetup& s) {
  return std::make_unique<GifBandWriter>(s.file.Stream(), s.width, s.height, s.bits, s.table,
                                         s.transparent);
}

void WriteGifPicture(const Bitmap& picture, StagedFile& file, int transparent) {
  WriteGif(picture, file.Stream(), transparent);
}

}  // namespace

const PictureFormat& GifFormat() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const PictureFormat format{
      "GIF",
      "GIF",
      {"gif"},
      {"gif"},
      [](const std::uint8_t* head, std::size_t size) {
        // The size test goes first so that memcmp cannot read past a shorter head.
        return size >= 6 &&
               (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
      },
      MakeReaderOf<GifReader>,
      kGifMaxSide,
      0,
      // A transparent entry doubles a table of 2 or 16 colours; at 24 bits an optimal palette.
      // clang-format off
      {AlphaStore::kTransparentEntry, Holding::kWholeAt24Bits, PaletteRows::kIndices,
       {1, 4, 8, 8}, {2, 5, 8, 8}, false, MakeGif, WriteGifPicture},
      // clang-format on
  };
  return format;
}

}  // namespace jx::platform
