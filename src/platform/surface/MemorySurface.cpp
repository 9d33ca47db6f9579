/*
 * Gives each surface an owned stock bitmap that is selected at first and again after
 * Select(nullptr). Other bitmaps are only pointed to, so they must outlive their selection.
 */
#include "platform/surface/MemorySurface.h"

namespace jx::platform {

std::unique_ptr<MemorySurface> MemorySurface::CreateCompatible() {
  std::unique_ptr<MemorySurface> surface(new MemorySurface());  // private constructor
  surface->stock_ = Bitmap::CreateDib(1, 1, 1, {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
  if (!surface->stock_) return nullptr;
  surface->selected_ = surface->stock_.get();
  return surface;
}

Bitmap* MemorySurface::Select(Bitmap* bitmap) {
  Bitmap* previous = selected_;
  selected_ = bitmap != nullptr ? bitmap : stock_.get();
  return previous;
}

}  // namespace jx::platform
