#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

namespace jx::platform {

// PNG: the filtered rows (their exact length, from the size, depth, colour type and interlace)
// are the output of deflate, which gives at most 1032 bytes per byte. Also refuses a depth the
// colour type does not take, and an unknown interlace method.
void CheckPngClaim(std::uint64_t width, std::uint64_t height, int bitDepth, int colourType,
                   int interlaceMethod, std::uint64_t fileBytes);

}  // namespace jx::platform
