#pragma once
#include <string>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Writes a bitmap as PNG: RGB at 24 bits; at 1, 4 and 8 bits a palette PNG of that depth whose
// colour table is the bitmap's. Written by PngBandWriter on DeflateThreads() threads (the
// file is the same whatever their number). Raises 5 like WriteJpeg when encoding fails.
void WritePng(const Bitmap& picture, const std::string& path);

}  // namespace jx::platform
