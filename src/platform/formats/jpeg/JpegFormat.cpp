#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/jpeg/JpegBandWriter.h"
#include "platform/formats/jpeg/JpegReader.h"

namespace jx::platform {

namespace {

// Strips pay from three threads: on two, drawing one band while the writing thread encodes the
// last keeps both busy, and strips would only add the starting of their encoders.
constexpr int kFewestJpegStripThreads = 3;

std::unique_ptr<RowEncoder> MakeJpeg(const EncoderSetup& s) {
  const int threads = s.threads >= kFewestJpegStripThreads ? s.threads : 1;
  return std::make_unique<JpegBandWriter>(s.file.Stream(), s.width, s.height, s.quality,
                                          s.iccProfile.get(), threads);
}

}  // namespace

const PictureFormat& JpegFormat() {
  static const PictureFormat format{
      "JPEG",
      "JPEG",
      {"jpg", "jpeg", "jpe", "jfif"},
      {"jpg", "jpeg", "jpe", "jfif"},
      [](const std::uint8_t* head, std::size_t size) {
        return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
      },
      MakeReaderOf<JpegReader>,
      kJpegMaxSide,
      kJpegMaxProfileBytes,
      // clang-format off
      {AlphaStore::kNone, Holding::kStreams, PaletteRows::kMatchedColours,
       {24, 24, 24, 24}, {0, 0, 0, 0}, false, MakeJpeg},
      // clang-format on
  };
  return format;
}

}  // namespace jx::platform
