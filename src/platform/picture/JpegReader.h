#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

struct JpegDecoder;

// JPEG through libjpeg-turbo: baseline and progressive; greyscale, YCbCr, RGB, CMYK and YCCK
// (Adobe's inverted CMYK too), all to blue-green-red; the Exif orientation applied.
class JpegReader final : public PictureReader {
 public:
  JpegReader(ByteSource& source, const ReadLimits& limits);
  ~JpegReader() override;
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;

 private:
  void ReadHeader();

  ByteSource& source_;
  ReadLimits limits_;
  std::unique_ptr<JpegDecoder> decoder_;
  int orientation_ = 1;
};

}  // namespace jx::platform
