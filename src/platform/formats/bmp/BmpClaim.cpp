/*
 * Checks a run-length bitmap's claimed pixel count against its file's length, leaving the product
 * to Times and the verdict to CheckClaimedPixels.
 */
#include "platform/formats/bmp/BmpClaim.h"

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

namespace {

constexpr std::uint64_t kRunLengthBmpPixelsPerByte = 8192;

}  // namespace

void CheckRunLengthBmpClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
  CheckClaimedPixels(Times(width, height), kRunLengthBmpPixelsPerByte, fileBytes);
}

}  // namespace jx::platform
