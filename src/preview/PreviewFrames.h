#pragma once
// The frames and words of a plan as the preview draws them: shapes and lines in output pixels
// of a part, read from the planner's placed rectangles, so the preview shows them where the
// join draws them.
#include <cstdint>
#include <string>
#include <vector>

#include "join/plan/JoinPlan.h"
#include "preview/PreviewLayout.h"

namespace jx::preview {

// What is drawn around one placed picture: the tile (the picture with its border) under the
// picture, each with its corners' radius as the drawing rounds them, and the room the frame
// is drawn in (its shadow goes no further).
struct FrameShapes {
  Box tile, picture, room;
  double tileRadius = 0, pictureRadius = 0;
  // The box the shadow's coverage covers, the tile moved by its offset and grown by its blur;
  // empty without a shadow.
  Box shadow;
};
FrameShapes FrameShapesOf(const Decorations& decorations, const PlannedItem& item);

// The shadow's coverage (0 to 255) over `FrameShapes::shadow` of a tile `width` × `height`,
// sampled at the centres of `columns` × `rows` cells, a row at a time from the top.
std::vector<std::uint8_t> ShadowMask(const Decorations& decorations, std::int32_t width,
                                     std::int32_t height, int columns, int rows);

// One line of a caption, a title, a footer or a number: its box (the caption's width, a
// line's height) and its baseline.
struct TextLine {
  Box box;
  double baseline = 0;
  std::string text;
};
struct PlacedText {
  Box box;             // every line
  bool plate = false;  // a number: light ink on a dark plate
  std::vector<TextLine> lines;
};
// The words on part `canvas`, in the order they are drawn.
std::vector<PlacedText> TextsOn(const CaptionDrawing& captions, std::int32_t canvas);

}  // namespace jx::preview
