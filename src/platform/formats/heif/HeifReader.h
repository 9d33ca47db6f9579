#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

struct heif_image;

namespace jx::platform {

struct HeifDecoder;

// HEIF, HEIC and AVIF through libheif: the primary image with its rotation, mirroring and
// cropping applied (as heif-convert gives it, whatever order the file lists them in), at the
// size it decodes to (an AV1 operating point of more layers than the header's size), 10- and
// 12-bit images reduced to 8 bits per channel, alpha composited over the background colour.
class HeifReader final : public PictureReader {
 public:
  HeifReader(ByteSource& source, const PictureReading& limits);
  ~HeifReader() override;
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;

  // Whether the first 12 bytes are the file-type box of a HEIF or AVIF file.
  static bool Recognises(const std::uint8_t* head, std::size_t size);

 private:
  void Open();
  std::unique_ptr<heif_image, void (*)(heif_image*)> Decode();

  ByteSource& source_;
  PictureReading limits_;
  std::uint64_t start_;
  std::unique_ptr<HeifDecoder> decoder_;
};

}  // namespace jx::platform
