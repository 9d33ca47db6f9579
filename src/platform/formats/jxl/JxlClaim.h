#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

namespace jx::platform {

// JPEG XL: kDenseCodingPixelsPerByte of the file (lossless modular coding of one colour gives
// about 25000 pixels a byte at 8000 x 8000).
void CheckJxlClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

}  // namespace jx::platform
