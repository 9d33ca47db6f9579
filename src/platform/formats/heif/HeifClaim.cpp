/*
 * Turns the claimed sides into a pixel count through Times and has CheckClaimedPixels weigh it
 * against codedBytes.
 */
#include "platform/formats/heif/HeifClaim.h"

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

void CheckHeifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t codedBytes) {
  CheckClaimedPixels(Times(width, height), kDenseCodingPixelsPerByte, codedBytes);
}

}  // namespace jx::platform
