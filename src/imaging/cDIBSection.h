#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/formats/bmp/BitmapInfoHeader.h"
#include "platform/surface/Bitmap.h"
#include "platform/surface/BlockCopy.h"
#include "platform/surface/MemorySurface.h"

namespace jx {

// One picture in memory as a 24-bit bottom-up DIB (blue, green, red; rows padded to 4 bytes)
// with a drawing surface through which pictures are block-copied in and out.
class cDIBSection {
 public:
  cDIBSection() = default;
  ~cDIBSection() { ClearUp(); }
  cDIBSection(const cDIBSection&) = delete;
  cDIBSection& operator=(const cDIBSection&) = delete;

  // Releases any current DIB, then makes a surface and a DIB of this size; true when both exist.
  // Raises 6 when the size computations overflow.
  bool Create(std::int32_t lWidth, std::int32_t lheight);
  // Writes the header and makes the DIB for surface lHDC (not selected anywhere); hDib receives
  // it (nullptr on failure).
  bool CreateDIB(platform::MemorySurface* lHDC, std::int32_t lWidth, std::int32_t lheight,
                 platform::Bitmap*& hDib);
  // A DIB of the picture's size holding the picture.
  void CreateFromPicture(const platform::Bitmap& picThis);

  std::int32_t BytesPerScanLine() const;
  std::int32_t Width() const { return header_.biWidth; }
  std::int32_t Height() const { return header_.biHeight; }
  platform::MemorySurface* hdc() const { return surface_.get(); }
  std::uint8_t* DIBSectionBitsPtr() const { return bits_; }
  // The DIB itself (nullptr when empty), for code that works on bitmaps directly.
  platform::Bitmap* Dib() const { return dib_.get(); }
  const platform::BitmapInfoHeader& Header() const { return header_; }

  // Copies from surface lHDC at (lSrcLeft, lSrcTop) to (0, 0) of this DIB; a negative size
  // stands for this DIB's own width or height.
  void LoadPictureBlt(platform::MemorySurface* lHDC, std::int32_t lSrcLeft = 0,
                      std::int32_t lSrcTop = 0, std::int32_t lSrcWidth = -1,
                      std::int32_t lSrcHeight = -1, std::uint32_t eRop = platform::kSrcCopy);
  // Copies this DIB from (lSrcLeft, lSrcTop) to (lDestLeft, lDestTop) of surface lHDC.
  void PaintPicture(platform::MemorySurface* lHDC, std::int32_t lDestLeft = 0,
                    std::int32_t lDestTop = 0, std::int32_t lDestWidth = -1,
                    std::int32_t lDestHeight = -1, std::int32_t lSrcLeft = 0,
                    std::int32_t lSrcTop = 0, std::uint32_t eRop = platform::kSrcCopy);

  // Releases surface and DIB; the header keeps the last size.
  void ClearUp();

  // Writes the DIB as a 24-bit BMP file. Raises 17 when the file cannot be opened; false when a
  // write failed or was short.
  bool SavePicture(const std::string& sFileName);

  // The system's message text for an error code.
  static std::string ApiError(int e);

 private:
  platform::BitmapInfoHeader header_;
  std::unique_ptr<platform::Bitmap> dib_;
  platform::Bitmap* previous_ = nullptr;
  std::unique_ptr<platform::MemorySurface> surface_;
  std::uint8_t* bits_ = nullptr;
};

}  // namespace jx
