/*
 * Maps an extension to an output kind and its limits, and input depths to one run depth; apart
 * from the header probe at the end, the results depend on the arguments alone.
 */
#include "join/OutputFormat.h"

#include <algorithm>
#include <cctype>

#include "platform/picture/Picture.h"

namespace jx {

// The extension comes without its dot: ".png" matches no name here and gives a bitmap.
OutputKind OutputKindOf(const std::string& extension) {
  std::string lower = extension;
  // tolower is undefined for negative values, so bytes above 127 must pass as unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "jpg" || lower == "jpeg" || lower == "jpe" || lower == "jfif") {
    return OutputKind::kJpeg;
  }
  if (lower == "png") return OutputKind::kPng;
  if (lower == "gif") return OutputKind::kGif;
  if (lower == "webp") return OutputKind::kWebp;
  return OutputKind::kBitmap;
}

std::int32_t VerticalLimitOf(OutputKind kind) {
  switch (kind) {
    case OutputKind::kJpeg:
      return kJpegHeightLimit;
    case OutputKind::kGif:
      return kGifHeightLimit;
    case OutputKind::kWebp:
      return kWebpHeightLimit;
    case OutputKind::kBitmap:
    case OutputKind::kPng:
      // Zero switches off the cut test in PlanJoin.
      return 0;
  }
  return 0;
}

bool HoldsAlpha(OutputKind kind) {
  return kind == OutputKind::kPng || kind == OutputKind::kGif || kind == OutputKind::kWebp;
}

OutputColourDepth ChooseOutputDepth(const std::vector<int>& bitDepths) {
  int maximum = 1;
  for (const int depth : bitDepths) maximum = std::max(maximum, depth);
  // Matched exactly, not rounded up: {4, 8} gives 8 bits, but {1, 2} gives 24.
  switch (maximum) {
    case 1:
      return Depth1Bit;
    case 4:
      return Depth4Bit;
    case 8:
      return Depth8Bit;
    default:
      return Depth24Bit;
  }
}

int PicBitDepth(const std::string& sFileName) {
  return platform::ProbePicture(sFileName).bitsPerPixel;
}

}  // namespace jx
