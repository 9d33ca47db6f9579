#pragma once
#include <string>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Writes a 24-bit bitmap as a JPEG at `quality` (0 to 100) with the encoder's standard
// settings. Raises 5 "Cannot save the image. GDI+ Error:" followed by the encoder's code.
// A file left half-written by a failure is removed.
void WriteJpeg(const Bitmap& picture, const std::string& path, int quality);

}  // namespace jx::platform
