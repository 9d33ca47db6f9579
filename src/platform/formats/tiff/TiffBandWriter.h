#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

class StagedFile;

// Writes a deflate-compressed TIFF of width x height into `file` by strips as the rows arrive,
// each strip deflated on one of `threads` threads and written in order, so memory holds a few
// strips (two a thread at the most) whatever the picture's size; the file does not depend on
// the number of threads. bits 24: RGB from blue-green-red rows; 32: RGB with unassociated alpha
// from blue-green-red-alpha rows; 1, 4, 8: a palette picture of that depth whose colour map is
// `table` (2^bits entries), rows packed as bitmap rows are (leftmost pixel in the high bits). A
// picture whose pixels pass what a classic TIFF can address is written as a BigTIFF. The file
// is written through the staged file's descriptor, which TIFF needs to seek; a failed write is
// noted on `file`. Failures raise 5 "Cannot save the image. GDI+ Error:" with the encoder
// status: 2 for parameters the format cannot take, 3 when memory runs out, 7 when the file
// cannot be written, 1 when the encoder refuses. `iccProfile`, when given, is embedded (tag
// 34675). A writer dropped unfinished writes nothing more.
std::unique_ptr<RowEncoder> MakeTiffBandWriter(
    StagedFile& file, std::int32_t width, std::int32_t height, int bits,
    const std::vector<RgbQuad>& table, int threads,
    const std::vector<std::uint8_t>* iccProfile = nullptr);

}  // namespace jx::platform
