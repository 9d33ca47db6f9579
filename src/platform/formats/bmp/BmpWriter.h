#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

class StagedFile;

// A bitmap file of width x height at `bits` (1, 4, 8 or 24; `table` holds the palette below 24)
// written into `file` as the rows arrive. Each row holds Bitmap::RowBytes(width, bits) bytes
// (pixels packed as a bitmap packs them, padding zero). The file is bottom-up, so its size is
// known from the start and each batch of rows goes to its place with one positioned write.
// A failed write is noted on `file` and raised.
std::unique_ptr<RowEncoder> MakeBmpRowEncoder(StagedFile& file, std::int32_t width,
                                              std::int32_t height, int bits,
                                              const std::vector<RgbQuad>& table);

}  // namespace jx::platform
