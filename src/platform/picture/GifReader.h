#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

// GIF through giflib: the first frame on its logical screen, interlaced rows put in their
// places; transparent pixels and the screen outside the frame show the background colour.
class GifReader final : public PictureReader {
 public:
  GifReader(ByteSource& source, const ReadLimits& limits);
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;

 private:
  ByteSource& source_;
  ReadLimits limits_;
};

}  // namespace jx::platform
