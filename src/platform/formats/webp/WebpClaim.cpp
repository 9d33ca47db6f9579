/*
 * Refuses WebP dimensions that are too large for the file's byte count; small pictures pass
 * unchecked.
 */
#include "platform/formats/webp/WebpClaim.h"

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

void CheckWebpClaim(std::uint64_t width, std::uint64_t height, bool lossy,
                    std::uint64_t fileBytes) {
  const std::uint64_t pixels = Times(width, height);
  if (pixels <= kFreeClaimPixels) return;
  if (!lossy) {
    CheckClaimedPixels(pixels, kDenseCodingPixelsPerByte, fileBytes);
    return;
  }
  const std::uint64_t macroblocks = Times(CeilDiv(width, 16), CeilDiv(height, 16));
  // Eight macroblocks are allowed per byte, so 1000 bytes may claim 8000.
  if (macroblocks > Times(fileBytes, 8)) FailInvalidPicture();
}

}  // namespace jx::platform
