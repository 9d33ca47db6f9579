#pragma once
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

struct TiffDecoder;

// TIFF through libtiff: strips and tiles; 1 to 16 bits per sample; palette, grey, RGB, YCbCr
// and CMYK, all to blue-green-red; alpha composited over the background colour; the
// orientation tag applied. A file of several pages gives its first. Read by rows, a picture
// costs a strip's row (or a strip, or a row of tiles), and the rows before damaged data are
// handed out.
class TiffReader final : public PictureReader {
 public:
  TiffReader(ByteSource& source, const PictureReading& limits);
  ~TiffReader() override;
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;
  // Rows as they are decoded; a turned or flipped picture is held whole.
  std::unique_ptr<PictureRows> StartRows() override;

  // Whether the first 4 bytes open a TIFF or BigTIFF file of either byte order.
  static bool Recognises(const std::uint8_t* head, std::size_t size);

 private:
  void Open();
  std::unique_ptr<Bitmap> Decode();

  ByteSource& source_;
  PictureReading limits_;
  std::uint64_t start_;
  std::unique_ptr<TiffDecoder> decoder_;
};

}  // namespace jx::platform
