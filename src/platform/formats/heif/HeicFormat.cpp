#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/heif/HeicWriter.h"
#include "platform/formats/heif/HeifReader.h"

namespace jx::platform {

namespace {

std::unique_ptr<RowEncoder> MakeHeic(const EncoderSetup& s) {
  return MakeHeicRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality, s.lossless,
                            s.iccProfile);
}

}  // namespace

// Every HEIF file that is not AVIF: HEVC-coded images and the files of other brands.
const PictureFormat& HeicFormat() {
  static const PictureFormat format{
      "HEIC",
      "HEIC",
      {"heic", "heif", "hif"},
      {"heic", "heif"},
      HeifReader::Recognises,
      MakeReaderOf<HeifReader>,
      kHeicMaxSide,
      kLargeProfile,
      HeldWhole(MakeHeic),
  };
  return format;
}

}  // namespace jx::platform
