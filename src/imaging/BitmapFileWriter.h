#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx {

// Writes a bitmap file in three block writes: the 14-byte file header, the information record
// (header and colour table) and the pixel rows. Raises 17 with `errorSource` and the system's
// message text when the file cannot be created or replaced; nothing is written then. Returns
// true when all three writes were complete; a write that fails or is short stops the sequence
// and leaves the incomplete file on disk.
bool WriteBitmapFile(const std::string& sFileName, const std::string& errorSource,
                     std::span<const std::uint8_t> fileHeader,
                     std::span<const std::uint8_t> infoRecord,
                     std::span<const std::uint8_t> pixels);

// The source of errors raised while writing bitmaps: the program's name and ".cDIBSection256".
std::string BitmapErrorSource();

namespace platform {
class StagedFile;
}

// A bitmap file of width x height at `bits` (1, 4, 8 or 24; `table` holds the palette below 24)
// written into `file` as the rows arrive. Each row holds Bitmap::RowBytes(width, bits) bytes
// (pixels packed as a bitmap packs them, padding zero). The file is bottom-up, so its size is
// known from the start and each batch of rows goes to its place with one positioned write.
// A failed write is noted on `file` and raised.
std::unique_ptr<platform::RowEncoder> MakeBitmapRowEncoder(
    platform::StagedFile& file, std::int32_t width, std::int32_t height, int bits,
    const std::vector<platform::RgbQuad>& table);

}  // namespace jx
