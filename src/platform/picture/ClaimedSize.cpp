/*
 * Counts the bytes left in a source and refuses pixel claims too large for them.
 */
#include "platform/picture/ClaimedSize.h"

#include "platform/picture/ByteSource.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

using claim::Times;

std::uint64_t BytesAhead(const ByteSource& source) {
  const std::uint64_t size = source.Size();
  const std::uint64_t at = source.Position();
  return at < size ? size - at : 0;
}

void CheckClaimedPixels(std::uint64_t pixels, std::uint64_t pixelsPerByte,
                        std::uint64_t fileBytes) {
  if (pixels <= kFreeClaimPixels) return;
  // At 2^18 pixels a byte, 100 bytes allow 26214400 pixels; a saturated product refuses nothing.
  if (pixels > Times(pixelsPerByte, fileBytes)) FailInvalidPicture();
}

}  // namespace jx::platform
