#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

namespace jx::platform {

// HEIF: kDenseCodingPixelsPerByte of the coded data the primary image is made from
// (HeifCodedBytes), so that tiles sharing data or metadata standing in for it count nothing.
void CheckHeifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t codedBytes);

}  // namespace jx::platform
