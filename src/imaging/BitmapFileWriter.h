#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

}  // namespace jx
