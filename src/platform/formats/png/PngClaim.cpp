/*
 * Weighs the pixel data a PNG header promises against the bytes of its file, and fails when
 * deflate could not have packed so much into so few. Channels and depth give a row's bytes, which
 * are summed over the picture or its interlace passes.
 */
#include "platform/formats/png/PngClaim.h"

#include <cstdint>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

namespace {

// The bytes of one PNG row of `width` pixels at `bits` per pixel, with its filter byte.
std::uint64_t PngRowBytes(std::uint64_t width, std::uint64_t bits) {
  // The last byte is padded: 10 pixels at 1 bit take 2 bytes, 3 with the filter byte.
  return Plus(1, CeilDiv(Times(width, bits), 8));
}

// Samples per pixel, or 0 for a colour type and depth that do not go together, which the caller
// refuses.
int PngChannels(int colourType, int bitDepth) {
  switch (colourType) {
    case 0:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16 ? 1
                                                                                                : 0;
    case 3:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? 1 : 0;
    case 2:
    case 4:
    case 6: {
      if (bitDepth != 8 && bitDepth != 16) return 0;
      return colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
    }
    default:
      return 0;
  }
}

}  // namespace

void CheckPngClaim(std::uint64_t width, std::uint64_t height, int bitDepth, int colourType,
                   int interlaceMethod, std::uint64_t fileBytes) {
  const int channels = PngChannels(colourType, bitDepth);
  if (channels == 0 || (interlaceMethod != 0 && interlaceMethod != 1)) FailInvalidPicture();
  // Small pictures pass whatever the file's length, but only after the check above, so a bad depth
  // is refused at any size.
  if (Times(width, height) <= kFreeClaimPixels) return;
  const std::uint64_t bits = static_cast<std::uint64_t>(channels * bitDepth);
  std::uint64_t filtered = 0;
  if (interlaceMethod == 0) {
    filtered = Times(height, PngRowBytes(width, bits));
  } else {
    // Adam7: seven passes, each a grid of the picture; empty passes are not stored.
    static constexpr std::uint64_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint64_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint64_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint64_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      // Skipping here also keeps the unsigned subtractions below from wrapping.
      if (width <= kStartX[p] || height <= kStartY[p]) continue;
      // Width 10 in the second pass: 10 - 4 = 6, over 8 rounds up to 1 column.
      const std::uint64_t cols = CeilDiv(width - kStartX[p], kStepX[p]);
      const std::uint64_t rows = CeilDiv(height - kStartY[p], kStepY[p]);
      filtered = Plus(filtered, Times(rows, PngRowBytes(cols, bits)));
    }
  }
  if (filtered > Times(kDeflateBytesPerByte, fileBytes)) FailInvalidPicture();
}

}  // namespace jx::platform
