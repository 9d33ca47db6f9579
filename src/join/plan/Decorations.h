#pragma once
// What is drawn around each picture: a border, rounded corners and a drop shadow. The tile is
// the picture with its border; the corners round the tile, and the shadow is the tile's shape
// moved and blurred, in room the layout keeps around each tile.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/plan/Rgba.h"

namespace jx {

struct JoinPlan;
struct CaptionChoices;
struct CaptionLayout;

struct Decorations {
  std::int32_t border = 0;
  Rgba borderColour{0, 0, 0, 255};
  std::int32_t radius = 0;
  bool shadow = false;
  std::int32_t shadowX = 4, shadowY = 4, shadowBlur = 8;
  Rgba shadowColour{0, 0, 0, 128};

  bool operator==(const Decorations&) const = default;
  bool Any() const { return border > 0 || radius > 0 || shadow; }
};

inline constexpr std::int32_t kMaxBorder = 1000;
inline constexpr std::int32_t kMaxRadius = 10000;
inline constexpr std::int32_t kMaxShadow = 1000;

// The room kept around a picture's place: its border and what its shadow reaches past it.
struct FrameRoom {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t Across(bool vertical) const { return vertical ? left + right : top + bottom; }
  std::int32_t Along(bool vertical) const { return vertical ? top + bottom : left + right; }
};
FrameRoom RoomOf(const Decorations& decorations);
// The same with the room of a caption box under (over) the frame.
FrameRoom RoomWithCaptions(const Decorations& decorations, const CaptionChoices& choices,
                           const CaptionLayout& captions);

// Moves each placed picture of `plan` into its frame's room (planned as part of its place) and
// gives that room to the background, where the frame is drawn; keeps the decorations for the
// drawing. Nothing without decorations.
void PlaceInFrames(JoinPlan& plan, const Decorations& decorations, const FrameRoom& room);

// "N" or "N:COLOUR".
bool ParseBorder(const std::string& text, Decorations& decorations);
std::string BorderName(const Decorations& decorations);
// "1" (the usual shadow), "X,Y,BLUR" or "X,Y,BLUR,COLOUR"; "0" none.
bool ParseShadow(const std::string& text, Decorations& decorations);
std::string ShadowName(const Decorations& decorations);

// The shadow's opacity (0 to 1) at the centre of pixel (x, y) of a tile of `width` x `height`
// at the origin, before its offset: a Gaussian of deviation blur / 3 over the tile's shape (its
// box, with the corners rounded by `radius`).
double ShadowCover(const Decorations& decorations, std::int32_t width, std::int32_t height,
                   double x, double y);
// The same from what the row at `y` shares along it, worked out once a row (ShadowRowAt): the
// Gaussian's weight of the tile's rows and of its corners' rows near y.
struct ShadowRow {
  double y = 0, whole = 0;
  std::vector<double> weights, insets;  // a corner row's weight and its inset at each side
};
ShadowRow ShadowRowAt(const Decorations& decorations, std::int32_t width, std::int32_t height,
                      double y);
double ShadowCover(const Decorations& decorations, std::int32_t width, std::int32_t height,
                   double x, const ShadowRow& row);
// The radius a corner of a `width` x `height` rectangle is rounded to: no more than half of
// either side.
inline std::int32_t CornerRadius(std::int32_t radius, std::int32_t width, std::int32_t height) {
  return std::max(0, std::min({radius, width / 2, height / 2}));
}
// How much of pixel (x, y) (its square from x to x + 1) a rounded rectangle of `width` x
// `height` at the origin with corners of `radius` covers, 0 to 1.
double RoundedCover(std::int32_t width, std::int32_t height, std::int32_t radius, std::int32_t x,
                    std::int32_t y);

}  // namespace jx
