#pragma once
#include <string>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Writes a 24-bit bitmap as a JPEG at `quality` (0 to 100) with the encoder's standard
// settings. Raises 5 "Cannot save the image. GDI+ Error:" followed by the encoder's code.
void WriteJpeg(const Bitmap& picture, const std::string& path, int quality);

// Writes a bitmap as PNG: RGB at 24 bits; at 1, 4 and 8 bits a palette PNG of that depth whose
// colour table is the bitmap's. Raises 5 like WriteJpeg when encoding fails.
void WritePng(const Bitmap& picture, const std::string& path);

}  // namespace jx::platform
