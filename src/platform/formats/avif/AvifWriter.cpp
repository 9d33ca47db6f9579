/*
 * Encodes a picture that arrives in rows as one AVIF image. Write just collects the rows; Finish
 * turns them into the image's planes, lets the rows go, encodes through libavif and hands the
 * result to the stream in one piece. Nothing reaches the stream before Finish, which needs every
 * row to have arrived. Failures of libavif and of the stream are raised as encoder statuses.
 */
#include "platform/formats/avif/AvifWriter.h"

#include <avif/avif.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/picture/Encoders.h"
#include "platform/rows/HeldRgbRows.h"

namespace jx::platform {

namespace {

// avifenc's default: a tenth of the time of the slowest speeds, for files a few percent larger.
constexpr int kAvifSpeed = 6;

struct ImageDeleter {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
// Owns the encoder's output, so it is freed also when encoding or writing raises. Starting empty
// makes the free harmless if nothing was produced.
struct EncodedData {
  avifRWData data = AVIF_DATA_EMPTY;
  ~EncodedData() { avifRWDataFree(&data); }
};

int StatusOf(avifResult result) {
  switch (result) {
    case AVIF_RESULT_OUT_OF_MEMORY:
      return encoder_status::kOutOfMemory;
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
    case AVIF_RESULT_INVALID_ARGUMENT:
      return encoder_status::kInvalidParameter;
    default:
      return encoder_status::kGenericError;
  }
}

void Check(avifResult result) {
  if (result != AVIF_RESULT_OK) RaiseEncoderFailure(StatusOf(result));
}

// Refused before the rows are held.
int CheckedQuality(int quality) {
  if (quality < 0 || quality > 100) RaiseEncoderFailure(encoder_status::kInvalidParameter);
  return quality;
}

class AvifRowEncoder final : public RowEncoder {
 public:
  AvifRowEncoder(std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
                 bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile)
      : file_(file),
        quality_(CheckedQuality(quality)),
        lossless_(lossless),
        iccProfile_(std::move(iccProfile)),
        rows_(width, height, alpha, kAvifMaxSide) {}

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    rows_.Write(rows, count);
  }

  void Finish() override {
    rows_.CheckComplete();
    // The identity matrix used for lossless keeps the colours themselves in the planes, so none of
    // them may be subsampled: hence 4:4:4. Range and matrix are set before avifImageRGBToYUV,
    // which converts by them.
    const std::unique_ptr<avifImage, ImageDeleter> image(avifImageCreate(
        static_cast<std::uint32_t>(rows_.Width()), static_cast<std::uint32_t>(rows_.Height()), 8,
        lossless_ ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420));
    if (!image) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    image->yuvRange = AVIF_RANGE_FULL;
    image->matrixCoefficients =
        lossless_ ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
    if (iccProfile_ && !iccProfile_->empty()) {
      avifImageSetProfileICC(image.get(), iccProfile_->data(), iccProfile_->size());
      // Left unspecified so that the embedded profile alone describes the colours.
      image->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
      image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    } else {
      image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
      image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    }

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    // Rows come in blue-green-red, but libavif is told red first, so HeldRgbRows has to hold them
    // in that order.
    rgb.format = rows_.Alpha() ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    rgb.pixels = rows_.Data();
    rgb.rowBytes = static_cast<std::uint32_t>(rows_.Stride());
    // Alpha, when the rows have it, comes over with the colours.
    Check(avifImageRGBToYUV(image.get(), &rgb));
    // The image has its own planes by now, so the rows need not take up memory during the encode.
    // rgb.pixels must not be used past this point.
    rows_.Release();

    const std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    encoder->maxThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    encoder->speed = kAvifSpeed;
    const int quantizer = lossless_ ? AVIF_QUANTIZER_LOSSLESS : AvifQuantizerOfQuality(quality_);
    // Equal bounds pin the quantizer, leaving the encoder no range to choose from.
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
    EncodedData encoded;
    Check(avifEncoderWrite(encoder.get(), image.get(), &encoded.data));
    if (std::fwrite(encoded.data.data, 1, encoded.data.size, file_) != encoded.data.size) {
      RaiseEncoderFailure(encoder_status::kWin32Error);
    }
  }

 private:
  // Borrowed: it is written to but not closed here.
  std::FILE* file_;
  int quality_;
  bool lossless_;
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile_;
  // Declared after quality_, since members are built in this order and a bad quality must raise
  // before the rows are set up.
  HeldRgbRows rows_;
};

}  // namespace

// Adding 50 rounds to the nearest step: quality 50 gives 3200 / 100 = 32, and 99 gives 113 / 100 =
// 1, so 100 alone reaches 0. Expects a quality already checked to be within 0 to 100.
int AvifQuantizerOfQuality(int quality) {
  return ((100 - quality) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

std::unique_ptr<RowEncoder> MakeAvifRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile) {
  return std::make_unique<AvifRowEncoder>(file, width, height, alpha, quality, lossless,
                                          std::move(iccProfile));
}

}  // namespace jx::platform
