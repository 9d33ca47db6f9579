#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"

namespace jx::platform {

// The widest and tallest AVIF part written: the encoder takes the picture whole, so its rows
// are held (4 bytes a pixel at most) beside the encoder's planes; past it a part is cut as a
// WebP's is.
inline constexpr std::int32_t kAvifMaxSide = 16383;

// The AV1 quantizer (0 best to 63) of a quality from 0 to 100, on a line as avifenc maps its
// --qcolor: 63 at 0, 9 at 85, 0 at 100.
int AvifQuantizerOfQuality(int quality);

// An AVIF of width x height (libavif with libaom) that holds its rows (blue-green-red, with alpha
// after it when `alpha`) and encodes them into `file` on Finish: lossy at `quality` (4:2:0,
// BT.601 matrix), or lossless (4:4:4, identity matrix, lossless quantizers), with alpha coded
// at the same quality. The colours are tagged with `iccProfile`, or else as sRGB. A side past
// kAvifMaxSide or a quality outside 0 to 100 gives status 2 when it is made.
std::unique_ptr<RowEncoder> MakeAvifRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile = {});

}  // namespace jx::platform
