/*
 * Turns planned pictures and captions into the geometry a preview draws: frame rectangles with
 * corner radii, a shadow coverage mask and placed text lines. The functions keep no state between
 * calls.
 */
#include "preview/PreviewFrames.h"

#include <algorithm>
#include <cmath>

#include "join/plan/Decorations.h"

namespace jx::preview {

// The item's rectangle is the picture itself, and the tile grows from it by the border on each
// side: a 100 x 80 picture at (50, 40) with border 10 has a 120 x 100 tile at (40, 30).
FrameShapes FrameShapesOf(const Decorations& d, const PlannedItem& item) {
  FrameShapes shapes;
  const std::int32_t w = item.width + 2 * d.border, h = item.height + 2 * d.border;
  shapes.picture = {static_cast<double>(item.x), static_cast<double>(item.y),
                    static_cast<double>(item.width), static_cast<double>(item.height)};
  shapes.tile = {static_cast<double>(item.x - d.border), static_cast<double>(item.y - d.border),
                 static_cast<double>(w), static_cast<double>(h)};
  shapes.tileRadius = CornerRadius(d.radius, w, h);
  // The inner corner shrinks by the border, so radius 12 with border 10 asks for 2; a wider border
  // asks for 0.
  shapes.pictureRadius = CornerRadius(std::max(0, d.radius - d.border), item.width, item.height);
  const FrameRoom room = RoomOf(d);
  shapes.room = {static_cast<double>(item.x - room.left), static_cast<double>(item.y - room.top),
                 static_cast<double>(item.width + room.left + room.right),
                 static_cast<double>(item.height + room.top + room.bottom)};
  if (d.shadow) {
    // The tile moved by the shadow offset, then widened by the blur on every side.
    shapes.shadow = {
        shapes.tile.x + d.shadowX - d.shadowBlur, shapes.tile.y + d.shadowY - d.shadowBlur,
        static_cast<double>(w + 2 * d.shadowBlur), static_cast<double>(h + 2 * d.shadowBlur)};
  }
  return shapes;
}

std::vector<std::uint8_t> ShadowMask(const Decorations& d, std::int32_t width, std::int32_t height,
                                     int columns, int rows) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(columns, 0)) *
                                 static_cast<std::size_t>(std::max(rows, 0)));
  if (columns <= 0 || rows <= 0) return mask;
  const double spanX = width + 2.0 * d.shadowBlur, spanY = height + 2.0 * d.shadowBlur;
  std::uint8_t* cell = mask.data();
  for (int y = 0; y < rows; ++y) {
    // Samples at cell centres, from the blur before the edge to the blur past it: width 100, blur
    // 10 and 12 columns give -5, 5, up to 105.
    const double at = (y + 0.5) * spanY / rows - d.shadowBlur;
    for (int x = 0; x < columns; ++x) {
      const double cover =
          ShadowCover(d, width, height, (x + 0.5) * spanX / columns - d.shadowBlur, at);
      *cell++ = static_cast<std::uint8_t>(std::lround(std::clamp(cover, 0.0, 1.0) * 255));
    }
  }
  return mask;
}

std::vector<PlacedText> TextsOn(const CaptionDrawing& captions, std::int32_t canvas) {
  std::vector<PlacedText> texts;
  for (const PlannedCaption& caption : captions.boxes) {
    if (caption.canvas != canvas) continue;
    PlacedText& text = texts.emplace_back();
    text.plate = caption.plate;
    const double lineHeight = captions.lineHeight;
    text.box = {static_cast<double>(caption.x), static_cast<double>(caption.y),
                static_cast<double>(caption.width),
                lineHeight * static_cast<double>(caption.lines.size())};
    for (std::size_t k = 0; k < caption.lines.size(); ++k) {
      // Line tops step down from the caption's y: at y 200 with line height 18, the second line
      // starts at 218.
      const double top = caption.y + lineHeight * static_cast<double>(k);
      text.lines.push_back(
          {{text.box.x, top, text.box.width, lineHeight}, top + captions.ascent, caption.lines[k]});
    }
  }
  return texts;
}

}  // namespace jx::preview
