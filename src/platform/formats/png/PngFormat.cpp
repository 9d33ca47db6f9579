/*
 * Describes PNG to the rest of the program as one record that ties the signature test to the
 * reader and to the banded, threaded writer.
 */
#include <cstring>

#include "platform/compress/ParallelDeflate.h"
#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/png/PngBandWriter.h"
#include "platform/formats/png/PngReader.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakePng(const EncoderSetup& s) {
  return std::make_unique<PngBandWriter>(s.file.Stream(), s.width, s.height, s.bits, s.table,
                                         DeflateThreads(s.threads), s.iccProfile.get());
}

}  // namespace

// The record is built on the first call, and later calls return the same object.
const PictureFormat& PngFormat() {
  static const PictureFormat format{
      "PNG",
      "PNG",
      {"png"},
      {"png"},
      [](const std::uint8_t* head, std::size_t size) {
        static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47,
                                                       0x0D, 0x0A, 0x1A, 0x0A};
        // The size is tested first, so a head shorter than the signature is never read past its
        // end.
        return size >= 8 && std::memcmp(head, kSignature, 8) == 0;
      },
      MakeReaderOf<PngReader>,
      0,
      kLargeProfile,
      StreamedWithPalette(MakePng),
  };
  return format;
}

}  // namespace jx::platform
