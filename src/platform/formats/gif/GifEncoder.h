#pragma once
#include <cstdio>
#include <string>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Writes a 1-, 4- or 8-bit bitmap as a GIF whose global colour table is the bitmap's own
// (2, 16 or 256 entries) and whose pixels are the bitmap's indices, top row first. Raises 5
// "Cannot save the image. GDI+ Error:" with the encoder's status like the other writers: 2 for
// a 24-bit bitmap or a side over 65535 pixels (the largest a GIF can describe), 7 when the file
// cannot be made or written, 3 when memory runs out, 1 when the encoder refuses. A file left
// half-written by a failure is removed. `transparent` names the table entry written as
// transparent (see GifBandWriter); -1 for none.
void WriteGif(const Bitmap& picture, const std::string& path, int transparent = -1);

// The same into an open stream, which the caller flushes and closes.
void WriteGif(const Bitmap& picture, std::FILE* file, int transparent = -1);

}  // namespace jx::platform
