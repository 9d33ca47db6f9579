#pragma once
#include <cstdint>
#include <memory>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Draws a 24-bit picture stretched to w x h. Along an axis that shrinks or keeps its size, each
// output pixel is the coverage-weighted mean of the input pixels under it (area averaging);
// along an axis that grows, it is interpolated by Catmull-Rom cubics, edge pixels repeating. Raises
// 7 when memory cannot be had and 5 for a size that is not positive.
std::unique_ptr<Bitmap> ResamplePicture(const Bitmap& source, std::int32_t w, std::int32_t h);

}  // namespace jx::platform
