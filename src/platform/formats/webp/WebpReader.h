#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

// WebP through libwebp: lossy, lossless, with alpha (composited over the background colour) and
// animated (the first frame on a canvas of the background colour); the Exif orientation applied.
class WebpReader final : public PictureReader {
 public:
  WebpReader(ByteSource& source, const PictureReading& limits);
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;

 private:
  ByteSource& source_;
  PictureReading limits_;
};

}  // namespace jx::platform
