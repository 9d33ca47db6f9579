#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

struct GifFrame;

// GIF through giflib: the first frame on its logical screen, interlaced rows put in their
// places; transparent pixels and the screen outside the frame show the background colour. A
// frame without any colour map shows grey levels; one whose codes start wider than giflib
// takes (a minimum code size of 9 to 11 bits) is decoded by our own LZW.
class GifReader final : public PictureReader {
 public:
  GifReader(ByteSource& source, const PictureReading& limits);
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;
  // Frames stored row by row are decoded a line at a time; interlaced ones whole.
  std::unique_ptr<PictureRows> StartRows() override;

 private:
  // Opens the file and reads to the first frame's descriptor; `whole` checks the screen
  // against the limit for a picture held whole, else against the row bounds.
  std::unique_ptr<GifFrame> OpenFrame(bool whole);
  std::unique_ptr<Bitmap> Decode(GifFrame& frame);

  ByteSource& source_;
  PictureReading limits_;
};

}  // namespace jx::platform
