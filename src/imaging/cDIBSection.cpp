/*
 * Holds a 24-bit picture as a DIB selected into a memory surface, copies pixels through that
 * surface and saves them as a bitmap file. The copy methods depend on Create, which fills in the
 * header, makes the DIB and selects it; ClearUp undoes the selection before it frees anything. The
 * header outlives ClearUp, so a size can still be reported when there is no picture. That is why
 * the copy methods test the surface and not the size.
 */
#include "imaging/cDIBSection.h"

#include <cstring>
#include <span>

#include "imaging/BitmapFileWriter.h"
#include "platform/core/RuntimeError.h"

namespace jx {

// Adding 3 and clearing the two low bits does the rounding: width 5 gives 15, then 18, then 16,
// while width 4 gives 12 and stays at 12.
std::int32_t cDIBSection::BytesPerScanLine() const {
  // 3 x width rounded up to a multiple of 4.
  return CheckedAdd(CheckedMul(3, header_.biWidth), 3) & ~3;
}

bool cDIBSection::Create(std::int32_t lWidth, std::int32_t lheight) {
  ClearUp();
  surface_ = platform::MemorySurface::CreateCompatible();
  if (!surface_) return false;
  platform::Bitmap* dib = nullptr;
  if (CreateDIB(surface_.get(), lWidth, lheight, dib)) {
    previous_ = surface_->Select(dib);
    return true;
  }
  // Without a DIB the surface goes too, so later copies return at their surface test.
  surface_.reset();
  return false;
}

bool cDIBSection::CreateDIB(platform::MemorySurface* /*lHDC*/, std::int32_t lWidth,
                            std::int32_t lheight, platform::Bitmap*& hDib) {
  header_ = platform::BitmapInfoHeader{};
  header_.biSize = 40;
  header_.biWidth = lWidth;
  header_.biHeight = lheight;
  header_.biPlanes = 1;
  header_.biBitCount = 24;
  header_.biCompression = 0;
  // Computed before the DIB is made, so a size that overflows raises with no bitmap allocated.
  header_.biSizeImage = static_cast<std::uint32_t>(CheckedMul(BytesPerScanLine(), lheight));
  dib_ = platform::Bitmap::CreateDib(lWidth, lheight, 24);
  bits_ = dib_ ? dib_->Bits() : nullptr;
  hDib = dib_.get();
  return hDib != nullptr;
}

void cDIBSection::CreateFromPicture(const platform::Bitmap& picThis) {
  if (!Create(picThis.Width(), picThis.Height())) return;
  platform::CopyPixels(*dib_, 0, 0, Width(), Height(), picThis, 0, 0);
}

void cDIBSection::LoadPictureBlt(platform::MemorySurface* lHDC, std::int32_t lSrcLeft,
                                 std::int32_t lSrcTop, std::int32_t lSrcWidth,
                                 std::int32_t lSrcHeight, std::uint32_t eRop) {
  if (!surface_ || lHDC == nullptr) return;
  if (lSrcWidth < 0) lSrcWidth = Width();
  if (lSrcHeight < 0) lSrcHeight = Height();
  platform::BitBlt(*surface_, 0, 0, lSrcWidth, lSrcHeight, *lHDC, lSrcLeft, lSrcTop, eRop);
}

void cDIBSection::PaintPicture(platform::MemorySurface* lHDC, std::int32_t lDestLeft,
                               std::int32_t lDestTop, std::int32_t lDestWidth,
                               std::int32_t lDestHeight, std::int32_t lSrcLeft,
                               std::int32_t lSrcTop, std::uint32_t eRop) {
  if (!surface_ || lHDC == nullptr) return;
  if (lDestWidth < 0) lDestWidth = Width();
  if (lDestHeight < 0) lDestHeight = Height();
  platform::BitBlt(*lHDC, lDestLeft, lDestTop, lDestWidth, lDestHeight, *surface_, lSrcLeft,
                   lSrcTop, eRop);
}

void cDIBSection::ClearUp() {
  if (surface_) {
    // A surface can exist without a DIB when CreateDIB raised; nothing was selected then.
    if (dib_) {
      // The earlier bitmap goes back first, so the surface is not left holding a freed one.
      surface_->Select(previous_);
      dib_.reset();
    }
    surface_.reset();
  }
  dib_.reset();
  previous_ = nullptr;
  bits_ = nullptr;
}

bool cDIBSection::SavePicture(const std::string& sFileName) {
  // 54 is the 14-byte file header plus the 40-byte information header, and so also the offset of
  // the pixels. A 2 x 2 picture has rows of 8 bytes, 16 in all, and a file of 70.
  const std::int32_t bfSize = CheckedAdd(static_cast<std::int32_t>(header_.biSizeImage), 54);
  const auto fileHeader = platform::BitmapFileHeader(static_cast<std::uint32_t>(bfSize), 54);
  const auto info = header_.Bytes();
  // An empty DIB has no pixels to write; its file stops after the headers.
  const std::span<const std::uint8_t> pixels =
      bits_ != nullptr ? std::span<const std::uint8_t>(bits_, header_.biSizeImage)
                       : std::span<const std::uint8_t>();
  const bool complete = WriteBitmapFile(sFileName, BitmapErrorSource(), fileHeader, info, pixels);
  return complete && bits_ != nullptr;
}

std::string cDIBSection::ApiError(int e) {
  if (e == 0) return {};
  return std::strerror(e);
}

}  // namespace jx
