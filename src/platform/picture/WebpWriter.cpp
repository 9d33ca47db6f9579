/*
 * Encodes a 24-bit bitmap to a WebP file through libwebp. Settings are checked first, then the
 * pixels are imported, and the output file is opened after that, so bad arguments or a failed
 * import raise before it is touched. The encoder hands its bytes to a callback as it goes, and
 * Commit is reached only when encoding succeeded.
 */
#include <webp/encode.h>

#include <cstdio>

#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

namespace {

// Starts zeroed, so the destructor may free it even if WebPPictureInit fails; whatever the import
// allocated is released on each way out, exceptions included.
struct PictureDeleter {
  WebPPicture picture{};
  ~PictureDeleter() { WebPPictureFree(&picture); }
};

// A short write returns 0, which makes WebPEncode stop with VP8_ENC_ERROR_BAD_WRITE; StatusOf
// turns that into kWin32Error.
int WriteToFile(const std::uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* file = static_cast<std::FILE*>(picture->custom_ptr);
  return std::fwrite(data, 1, size, file) == size ? 1 : 0;
}

int StatusOf(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return encoder_status::kOutOfMemory;
    case VP8_ENC_ERROR_BAD_WRITE:
      return encoder_status::kWin32Error;
    case VP8_ENC_ERROR_NULL_PARAMETER:
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return encoder_status::kInvalidParameter;
    default:
      return encoder_status::kGenericError;
  }
}

}  // namespace

void WriteWebp(const Bitmap& picture, const std::string& path, int quality, bool lossless) {
  if (picture.BitCount() != 24 || quality < 0 || quality > 100 || picture.Width() > kWebpMaxSide ||
      picture.Height() > kWebpMaxSide) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) RaiseEncoderFailure(encoder_status::kGenericError);
  if (lossless) {
    if (!WebPConfigLosslessPreset(&config, 6)) RaiseEncoderFailure(encoder_status::kGenericError);
  } else {
    config.quality = static_cast<float>(quality);
  }
  if (!WebPValidateConfig(&config)) RaiseEncoderFailure(encoder_status::kInvalidParameter);

  PictureDeleter holder;
  WebPPicture& pic = holder.picture;
  if (!WebPPictureInit(&pic)) RaiseEncoderFailure(encoder_status::kGenericError);
  // Must be set before the import, which fills either the ARGB buffer or the YUV planes according
  // to it.
  pic.use_argb = lossless ? 1 : 0;
  pic.width = picture.Width();
  pic.height = picture.Height();
  // The bitmap's rows run bottom-up: its top row, stepped backwards.
  if (!WebPPictureImportBGR(&pic, picture.TopRow(0), -picture.Stride())) {
    RaiseEncoderFailure(StatusOf(pic.error_code));
  }
  OutputFile file(path);
  pic.writer = WriteToFile;
  pic.custom_ptr = file.Stream();
  if (!WebPEncode(&config, &pic)) RaiseEncoderFailure(StatusOf(pic.error_code));
  file.Commit();
}

}  // namespace jx::platform
