#pragma once
#include <cstdint>
#include <memory>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Draws a 24-bit picture (or a 32-bit one with straight alpha) stretched to w x h, as ResampleRows
// hands it out: along an axis that keeps or loses pixels each output pixel is the coverage-weighted
// mean of the input pixels under it (area averaging); along one that gains pixels, Catmull-Rom
// interpolation. Raises 7 when memory cannot be had and 5 for a size that is not positive.
std::unique_ptr<Bitmap> ResamplePicture(const Bitmap& source, std::int32_t w, std::int32_t h);

}  // namespace jx::platform
