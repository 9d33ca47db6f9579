#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

struct PngDecoder;

// PNG through libpng: every colour type and bit depth, interlaced or not; transparency
// (alpha channels and tRNS) composited over the background colour.
class PngReader final : public PictureReader {
 public:
  PngReader(ByteSource& source, const PictureReading& limits);
  ~PngReader() override;
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;
  // Rows one by one; interlaced pictures are decoded whole and their rows handed out.
  std::unique_ptr<PictureRows> StartRows() override;

 private:
  std::unique_ptr<PngDecoder> Open(bool whole);
  std::unique_ptr<Bitmap> Decode(std::unique_ptr<PngDecoder> decoder);

  ByteSource& source_;
  PictureReading limits_;
};

}  // namespace jx::platform
