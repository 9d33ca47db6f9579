#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// The side of a thumbnail of a picture `width` x `height` whose longer side becomes at most
// `maxSide`, in proportion, at least 1.
std::int32_t ThumbnailSide(std::int32_t side, std::int32_t longer, std::int32_t maxSide);

// A small upright copy of a picture file, its longer side at most `maxSide` (never enlarged),
// area-averaged from the picture as LoadPicture would give it. A JPEG is first decoded at 1/8
// (or 1/4, 1/2) of its size by the decoder itself where that still covers the thumbnail; other
// pictures are decoded by rows and reduced as they come, so memory holds a few rows beside the
// result. Raises like LoadPicture; with `rowsBeforeDamage` a picture damaged partway (a JPEG cut
// short) gives instead the thumbnail's rows made before the damage, a shorter bitmap, as a
// join keeps the picture's rows read before it.
std::unique_ptr<Bitmap> LoadThumbnail(const std::string& path, std::int32_t maxSide,
                                      bool rowsBeforeDamage = false);

}  // namespace jx::platform
