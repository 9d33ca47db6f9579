#include "platform/picture/PictureReader.h"

#include <algorithm>
#include <cstring>

#include "platform/core/RuntimeError.h"
#include "platform/formats/Formats.h"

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

bool StartsLikePicture(const std::uint8_t* head, std::size_t size) {
  return FormatStartingWith(head, std::min(size, kPictureHeadBytes)) != nullptr;
}

std::unique_ptr<PictureReader> MakePictureReader(ByteSource& source, const ReadLimits& limits) {
  std::uint8_t magic[kPictureHeadBytes] = {};
  const std::uint64_t start = source.Position();
  const std::size_t n = source.Read(magic, sizeof magic);
  if (!source.Seek(start)) return nullptr;
  const PictureFormat* format = FormatStartingWith(magic, n);
  return format == nullptr ? nullptr : format->makeReader(source, limits);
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
