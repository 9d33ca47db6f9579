#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

namespace jx::platform {

// Run-length bitmaps: their runs give at most 255 pixels for two bytes, but end of line, delta
// and end of bitmap skip any number of pixels for nothing, so no size is bounded by the file.
// Encoders write every row, and end it with two bytes at least: 8192 pixels a byte take rows
// of 16384 pixels that are nothing but an end of line.
void CheckRunLengthBmpClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

}  // namespace jx::platform
