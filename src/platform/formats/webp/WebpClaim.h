#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

namespace jx::platform {

// WebP: lossy (VP8) pictures code each 16 x 16 macroblock's modes with at least 3.4 bits (fixed
// probabilities); one bit per macroblock is asked. Lossless and animated ones take
// kDenseCodingPixelsPerByte.
void CheckWebpClaim(std::uint64_t width, std::uint64_t height, bool lossy, std::uint64_t fileBytes);

}  // namespace jx::platform
