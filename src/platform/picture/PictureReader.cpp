#include "platform/picture/PictureReader.h"

#include <algorithm>
#include <cstring>

#include "platform/core/RuntimeError.h"
#include "platform/formats/bmp/BmpReader.h"
#include "platform/formats/gif/GifReader.h"
#include "platform/formats/heif/HeifReader.h"
#include "platform/formats/jpeg/JpegReader.h"
#include "platform/formats/jxl/JxlReader.h"
#include "platform/formats/png/PngReader.h"
#include "platform/formats/tiff/TiffReader.h"
#include "platform/formats/webp/WebpReader.h"

namespace jx::platform {

void FailInvalidPicture() {
  throw InvalidPictureData();
}

void FailInvalidPicture(std::string reason) {
  throw InvalidPictureData(std::move(reason));
}

void FailPictureTooLarge() {
  throw PictureTooLarge();
}

void RaisePictureTooLarge(const std::string& fileName) {
  Raise(err::kInvalidPicture, "Picture too large (" + fileName + ")");
}

namespace {

class HeldRows final : public RowDecoder {
 public:
  explicit HeldRows(std::unique_ptr<Bitmap> picture)
      : RowDecoder(picture->Width(), picture->Height(), picture->BitCount() / 8),
        picture_(std::move(picture)) {}
  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    const std::size_t bytes =
        static_cast<std::size_t>(Width()) * static_cast<std::size_t>(PixelBytes());
    for (std::int32_t i = 0; i < count; ++i) std::memcpy(rows[i], picture_->TopRow(next_++), bytes);
  }

 private:
  std::unique_ptr<Bitmap> picture_;
  std::int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowDecoder> HoldRows(std::unique_ptr<Bitmap> picture) {
  return std::make_unique<HeldRows>(std::move(picture));
}

std::unique_ptr<RowDecoder> PictureReader::StartRows() {
  return HoldRows(ReadPicture());
}

namespace {

enum class Format { kUnknown, kBmp, kJpeg, kGif, kPng, kWebp, kHeif, kTiff, kJxl };

Format FormatOf(const std::uint8_t* magic, std::size_t n) {
  if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return Format::kBmp;
  if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return Format::kJpeg;
  if (n >= 6 && (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0)) {
    return Format::kGif;
  }
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(magic, kPngSignature, 8) == 0) return Format::kPng;
  if (n >= 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WEBP", 4) == 0) {
    return Format::kWebp;
  }
  if (HeifReader::Recognises(magic, n)) return Format::kHeif;
  if (TiffReader::Recognises(magic, n)) return Format::kTiff;
  if (JxlReader::Recognises(magic, n)) return Format::kJxl;
  return Format::kUnknown;
}

}  // namespace

bool StartsLikePicture(const std::uint8_t* head, std::size_t size) {
  return FormatOf(head, std::min(size, kPictureHeadBytes)) != Format::kUnknown;
}

std::unique_ptr<PictureReader> MakePictureReader(ByteSource& source, const ReadLimits& limits) {
  std::uint8_t magic[kPictureHeadBytes] = {};
  const std::uint64_t start = source.Position();
  const std::size_t n = source.Read(magic, sizeof magic);
  if (!source.Seek(start)) return nullptr;
  switch (FormatOf(magic, n)) {
    case Format::kBmp:
      return std::make_unique<BmpReader>(source, limits);
    case Format::kJpeg:
      return std::make_unique<JpegReader>(source, limits);
    case Format::kGif:
      return std::make_unique<GifReader>(source, limits);
    case Format::kPng:
      return std::make_unique<PngReader>(source, limits);
    case Format::kWebp:
      return std::make_unique<WebpReader>(source, limits);
    case Format::kHeif:
      return std::make_unique<HeifReader>(source, limits);
    case Format::kTiff:
      return std::make_unique<TiffReader>(source, limits);
    case Format::kJxl:
      return std::make_unique<JxlReader>(source, limits);
    case Format::kUnknown:
      break;
  }
  return nullptr;
}

void CheckRowSize(std::int64_t width, std::int64_t height, const ReadLimits& limits,
                  std::int64_t decoderRowBytes) {
  if (width <= 0 || height <= 0) FailInvalidPicture();
  if (width > std::numeric_limits<std::int32_t>::max() ||
      height > std::numeric_limits<std::int32_t>::max()) {
    FailInvalidPicture();
  }
  const std::int64_t rowBytes = Bitmap::RowBytes(width, 24);
  if (rowBytes < 0 || rowBytes > limits.maxRowBytes || decoderRowBytes < 0 ||
      decoderRowBytes > limits.maxRowBytes) {
    FailPictureTooLarge();
  }
}

void CheckPictureSize(std::int64_t width, std::int64_t height, const ReadLimits& limits) {
  CheckRowSize(width, height, limits);
  if (Bitmap::RowBytes(width, 24) > limits.maxPixelBytes / height) FailPictureTooLarge();
}

std::unique_ptr<Bitmap> NewPicture(std::int64_t width, std::int64_t height,
                                   const ReadLimits& limits, bool alpha) {
  CheckPictureSize(width, height, limits);
  const std::uint16_t bits = alpha && limits.keepAlpha ? 32 : 24;
  if (bits == 32 && Bitmap::RowBytes(width, 32) > limits.maxPixelBytes / height) {
    FailPictureTooLarge();
  }
  auto bitmap =
      Bitmap::CreateDib(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), bits);
  if (!bitmap) Raise(err::kOutOfMemory);
  return bitmap;
}

}  // namespace jx::platform
