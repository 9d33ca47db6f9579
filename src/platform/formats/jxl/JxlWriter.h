#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"

namespace jx::platform {

// The widest and tallest JPEG XL part written. libjxl 0.7 takes a frame whole, so the rows are
// held (4 bytes a pixel at most, 1 GiB at this size, and the encoder's own copy beside them);
// past it a part is cut as a WebP's is.
inline constexpr std::int32_t kJxlMaxSide = 16383;

// The butteraugli distance of a quality from 0 to 100, as cjxl maps its quality: 0.1 at 100,
// 1.45 at 85, 9.1 at 0 along a line down to 30, and a parabola below reaching 25 at 0.
float JxlDistanceOfQuality(int quality);

// A JPEG XL of width x height that holds its rows (blue-green-red, with alpha after it when
// `alpha`) and encodes them into `file` on Finish: lossy at `quality` (1 to 100), or lossless,
// embedding `iccProfile` when given (the pixels are then coded in its space, not in XYB). A side
// past kJxlMaxSide or a quality outside 0 to 100 gives status 2 when it is made.
std::unique_ptr<RowEncoder> MakeJxlRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile = {});

}  // namespace jx::platform
