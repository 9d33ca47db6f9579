#pragma once
// Borders, rounded corners and shadows drawn into a band after its pictures: each pixel of a
// frame depends on its own place only, so a band needs no rows beyond its own.
#include <cstdint>

#include "join/drawing/Band.h"
#include "join/plan/JoinPlan.h"
#include "platform/surface/Bitmap.h"

namespace jx {

// Draws the frames of the pictures of part `part` that reach into `band`. `background` is the
// run's (its alpha in `reserved` when `alpha`).
// The band's rows are counted from `offset` lines down the part (a piece of a sliced strip).
void PaintFrames(const JoinPlan& plan, std::int32_t part, Band& band, platform::RgbQuad background,
                 bool alpha, std::int32_t offset = 0);

// The frame's pixel at canvas (x, y) for `item`, given what the band holds there (`pixel`, 3 or
// 4 bytes); false when the frame leaves it as it is. `shadowRow`: the shadow's row at y, when
// the caller has worked it out (ShadowRowAt); the pixel is the same either way.
bool FramePixel(const Decorations& decorations, const PlannedItem& item, std::int32_t x,
                std::int32_t y, platform::RgbQuad background, bool alpha, std::uint8_t* pixel,
                const ShadowRow* shadowRow = nullptr);

}  // namespace jx
