/*
 * Chooses the reader for a picture and holds the size checks and failures that readers share.
 * CheckRowSize guards decoding by rows, CheckPictureSize adds the limit on the whole, and
 * NewPicture passes through both before it allocates. The Fail functions throw without a file
 * name, which WithPictureErrors adds further out.
 */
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

std::unique_ptr<PictureRows> PictureReader::StartRows() {
  return HeldRows(ReadPicture());
}

bool StartsLikePicture(const std::uint8_t* head, std::size_t size) {
  return FormatStartingWith(head, std::min(size, kPictureHeadBytes)) != nullptr;
}

std::unique_ptr<PictureReader> MakePictureReader(ByteSource& source, const PictureReading& limits) {
  std::uint8_t magic[kPictureHeadBytes] = {};
  const std::uint64_t start = source.Position();
  const std::size_t n = source.Read(magic, sizeof magic);
  // Back to where it began, since the reader parses the same bytes again from there.
  if (!source.Seek(start)) return nullptr;
  const PictureFormat* format = FormatStartingWith(magic, n);
  return format == nullptr ? nullptr : format->makeReader(source, limits);
}

void CheckRowSize(std::int64_t width, std::int64_t height, const PictureReading& limits,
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

void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureReading& limits) {
  CheckRowSize(width, height, limits);
  // Dividing the limit avoids a product that could overflow, and CheckRowSize has already refused
  // a height of zero. With a limit of 1000 bytes and 3 rows, up to 333 bytes a row pass; a row of
  // 336 would need 1008 and is refused.
  if (Bitmap::RowBytes(width, 24) > limits.maxPixelBytes / height) FailPictureTooLarge();
}

std::unique_ptr<Bitmap> NewPicture(std::int64_t width, std::int64_t height,
                                   const PictureReading& limits, bool alpha) {
  CheckPictureSize(width, height, limits);
  const std::uint16_t bits = alpha && limits.keepAlpha ? 32 : 24;
  // CheckPictureSize counted 3 bytes a pixel, so rows of 4 need their own test.
  if (bits == 32 && Bitmap::RowBytes(width, 32) > limits.maxPixelBytes / height) {
    FailPictureTooLarge();
  }
  auto bitmap =
      Bitmap::CreateDib(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), bits);
  if (!bitmap) Raise(err::kOutOfMemory);
  return bitmap;
}

}  // namespace jx::platform
