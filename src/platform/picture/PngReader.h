#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

struct PngDecoder;

// PNG through libpng: every colour type and bit depth, interlaced or not; transparency
// (alpha channels and tRNS) composited over the background colour.
class PngReader final : public PictureReader {
 public:
  PngReader(ByteSource& source, const ReadLimits& limits);
  ~PngReader() override;
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;

 private:
  ByteSource& source_;
  ReadLimits limits_;
};

}  // namespace jx::platform
