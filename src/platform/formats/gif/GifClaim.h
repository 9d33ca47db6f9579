#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

namespace jx::platform {

// GIF: an LZW code of w bits gives at most 2^w - 5 pixels, so at most 4091 for 12 bits, the
// widest: 2731 pixels per byte (for the frame; the screen is held to the same).
void CheckGifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

}  // namespace jx::platform
