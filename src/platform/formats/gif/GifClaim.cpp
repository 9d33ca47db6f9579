/*
 * Holds a GIF's claimed width times height against the most pixels its bytes could unpack to.
 */
#include "platform/formats/gif/GifClaim.h"

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

void CheckGifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
  CheckClaimedPixels(Times(width, height), kLzwPerByte, fileBytes);
}

}  // namespace jx::platform
