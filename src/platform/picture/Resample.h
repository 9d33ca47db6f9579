#pragma once
#include <cstdint>
#include <memory>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Draws a 24-bit picture stretched to w x h by area averaging: each output pixel is the
// coverage-weighted mean of the input pixels under it. Raises 7 when memory cannot be had and
// 5 for a size that is not positive.
std::unique_ptr<Bitmap> ResamplePicture(const Bitmap& source, std::int32_t w, std::int32_t h);

}  // namespace jx::platform
