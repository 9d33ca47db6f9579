#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"

namespace jx::platform {

// The widest and tallest HEIC part written: the encoder takes the picture whole, so its rows
// are held (4 bytes a pixel at most) beside x265's own copy; past it a part is cut as a WebP's
// is. HEVC's highest level holds 16888 pixels a side.
inline constexpr std::int32_t kHeicMaxSide = 16383;

// A HEIC of width x height (libheif with x265) that holds its rows (blue-green-red, with alpha
// after it when `alpha`) and encodes them into `file` on Finish: lossy at `quality` (4:2:0), or
// lossless (4:4:4 with the colours coded as green-blue-red), alpha in an image of its own at the
// same quality, the colours tagged with `iccProfile` or else as sRGB. A side past kHeicMaxSide
// or a quality outside 0 to 100 gives status 2 when it is made.
std::unique_ptr<RowEncoder> MakeHeicRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile = {});

}  // namespace jx::platform
