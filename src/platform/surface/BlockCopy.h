#pragma once
#include <cstdint>

#include "platform/surface/Bitmap.h"
#include "platform/surface/MemorySurface.h"

namespace jx::platform {

// The plain copy raster code; the only one the program uses.
inline constexpr std::uint32_t kSrcCopy = 0xCC0020;

// Copies a w x h rectangle pixel for pixel, unscaled, from (sx, sy) of `src` to (dx, dy) of
// `dst`; coordinates count from the top-left corner and the rectangle is clipped to both
// bitmaps. Formats are converted: into a 1-, 4- or 8-bit bitmap each colour becomes the index
// of its nearest table colour (NearestEntry; index 0 where none qualifies), out of one each
// index becomes its table colour.
void CopyPixels(Bitmap& dst, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                const Bitmap& src, std::int32_t sx, std::int32_t sy);

// The same between the bitmaps selected into two surfaces; a raster code other than the plain
// copy copies nothing.
void BitBlt(MemorySurface& dst, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
            const MemorySurface& src, std::int32_t sx, std::int32_t sy, std::uint32_t rop);

// Packs one index per pixel into a row of a 1-, 4- or 8-bit bitmap (leftmost pixel in the high
// bits); bytes past the last pixel keep what they hold.
void PackIndices(std::uint8_t* row, int bitCount, const std::uint8_t* indices, std::int32_t count);

}  // namespace jx::platform
