#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

// JPEG XL through libjxl, as a bare codestream or in its container: the first frame upright (the
// decoder applies the orientation), alpha composited over the background colour or kept, the
// colour profile of the decoded pixels reported (none for sRGB). The file is fed to the decoder
// a piece at a time; the picture is held whole, and so is the frame in libjxl's own planes, which
// the pixel limit counts at 24 bytes a pixel (a picture past that is too large).
class JxlReader final : public PictureReader {
 public:
  JxlReader(ByteSource& source, const PictureReading& limits);
  PictureInfo ReadInfo() override;
  std::unique_ptr<Bitmap> ReadPicture() override;

  // Whether the first bytes are a JPEG XL codestream's signature or its container's.
  static bool Recognises(const std::uint8_t* head, std::size_t size);

 private:
  ByteSource& source_;
  PictureReading limits_;
};

}  // namespace jx::platform
