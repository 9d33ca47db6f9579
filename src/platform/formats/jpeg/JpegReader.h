#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

struct JpegDecoder;

// JPEG through libjpeg-turbo: baseline and progressive; greyscale, YCbCr, RGB, CMYK and YCCK
// (Adobe's inverted CMYK too), all to blue-green-red; the Exif orientation applied.
class JpegReader final : public PictureReader {
 public:
  JpegReader(ByteSource& source, const PictureReading& limits);
  ~JpegReader() override;
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;
  // Upright photographs (orientation 1) are decoded a few rows at a time; turned ones whole.
  std::unique_ptr<PictureRows> StartRows() override;
  // The upright picture decoded at 1/denominator of its size (2, 4 or 8) by the decoder's own
  // scaling, which skips most of the work; sides round up.
  std::unique_ptr<Bitmap> ReadReduced(int denominator) override;

 private:
  void ReadHeader();
  // After ReadHeader: chooses the output colours and starts decompressing; whether the
  // decoder gives CMYK (to be converted) rather than blue-green-red.
  bool Start(int denominator = 1);
  std::unique_ptr<Bitmap> DecodeWhole(int denominator = 1);

  ByteSource& source_;
  PictureReading limits_;
  std::unique_ptr<JpegDecoder> decoder_;
  std::uint64_t fileBytes_;  // from the picture's start to the end of its file
  int orientation_ = 1;
};

}  // namespace jx::platform
