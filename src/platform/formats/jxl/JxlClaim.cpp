/*
 * Refuses a JPEG XL header that claims more pixels than the file's length could account for.
 */
#include "platform/formats/jxl/JxlClaim.h"

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

void CheckJxlClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
  CheckClaimedPixels(Times(width, height), kDenseCodingPixelsPerByte, fileBytes);
}

}  // namespace jx::platform
