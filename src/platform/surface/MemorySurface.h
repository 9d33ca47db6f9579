#pragma once
#include <memory>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// A memory drawing surface: block copies read from and write to the bitmap selected into it.
// A new surface holds a 1 x 1 one-bit stock bitmap, as memory surfaces conventionally do.
class MemorySurface {
 public:
  static std::unique_ptr<MemorySurface> CreateCompatible();

  // Selects `bitmap` (not owned) and returns the bitmap selected before.
  Bitmap* Select(Bitmap* bitmap);
  Bitmap* Selected() const { return selected_; }

 private:
  MemorySurface() = default;
  std::unique_ptr<Bitmap> stock_;
  Bitmap* selected_ = nullptr;
};

}  // namespace jx::platform
