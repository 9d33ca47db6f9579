#include "join/plan/Decorations.h"

#include "join/plan/Captions.h"
#include "join/plan/JoinPlan.h"
#include "join/plan/LayoutChoices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace jx {

namespace {

std::vector<std::string> Split(const std::string& text, char by, std::size_t most) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (pieces.size() + 1 < most) {
    const std::size_t at = text.find(by, start);
    if (at == std::string::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::int32_t> Signed(const std::string& text, std::int32_t most) {
  if (!text.empty() && text[0] == '-') {
    const auto n = ParseCount(text.substr(1), 0, most);
    return n ? std::optional<std::int32_t>(-*n) : std::nullopt;
  }
  return ParseCount(text, 0, most);
}

// The area of the unit disc's quarter... of a circle of `r` centred at the origin over the
// column from x0 to x1 (both >= 0) and rows from y0 to y1 (both >= 0).
double DiscArea(double r, double x0, double x1, double y0, double y1) {
  // Exact in y for each of many thin columns: far finer than one level of 255.
  constexpr int kColumns = 64;
  double area = 0;
  const double step = (x1 - x0) / kColumns;
  for (int i = 0; i < kColumns; ++i) {
    const double x = x0 + (i + 0.5) * step;
    if (x >= r) break;
    const double h = std::sqrt(r * r - x * x);
    area += std::clamp(h - y0, 0.0, y1 - y0) * step;
  }
  return area;
}

}  // namespace

FrameRoom RoomOf(const Decorations& d) {
  FrameRoom room{d.border, d.border, d.border, d.border};
  if (d.shadow) {
    // A Gaussian of deviation blur / 3 fades below a level within the blur.
    room.left += std::max(0, d.shadowBlur - d.shadowX);
    room.right += std::max(0, d.shadowBlur + d.shadowX);
    room.top += std::max(0, d.shadowBlur - d.shadowY);
    room.bottom += std::max(0, d.shadowBlur + d.shadowY);
  }
  return room;
}

FrameRoom RoomWithCaptions(const Decorations& d, const CaptionChoices& choices,
                           const CaptionLayout& captions) {
  FrameRoom room = RoomOf(d);
  (choices.place == CaptionPlace::kAbove ? room.top : room.bottom) += captions.boxHeight;
  return room;
}

void PlaceInFrames(JoinPlan& plan, const Decorations& d, const FrameRoom& room) {
  if (room.left == 0 && room.top == 0 && room.right == 0 && room.bottom == 0) return;
  if (d.Any()) plan.decorations = d;
  for (PlannedItem& item : plan.items) {
    if (!item.placed) continue;
    PlannedCanvas& canvas = plan.canvases[static_cast<std::size_t>(item.canvas)];
    const std::int32_t x = item.x, y = item.y;
    const std::int32_t width = item.width + room.left + room.right;
    item.x += room.left;
    item.y += room.top;
    // Kept on the canvas, whatever the layout left at its edges.
    const auto block = [&](std::int32_t bx, std::int32_t by, std::int32_t bw, std::int32_t bh) {
      const std::int32_t x0 = std::max(bx, 0), y0 = std::max(by, 0);
      const std::int32_t x1 = std::min(bx + bw, canvas.width);
      const std::int32_t y1 = std::min(by + bh, canvas.height);
      if (x1 > x0 && y1 > y0) canvas.background.push_back({x0, y0, x1 - x0, y1 - y0});
    };
    block(x, y, width, room.top);
    block(x, item.y + item.height, width, room.bottom);
    block(x, item.y, room.left, item.height);
    block(item.x + item.width, item.y, room.right, item.height);
  }
}

bool ParseBorder(const std::string& text, Decorations& d) {
  const auto pieces = Split(text, ':', 2);
  const auto width = ParseCount(pieces[0], 0, kMaxBorder);
  if (!width) return false;
  Rgba colour = d.borderColour;
  if (pieces.size() > 1) {
    const auto parsed = ParseColour(pieces[1]);
    if (!parsed) return false;
    colour = *parsed;
  }
  d.border = *width;
  d.borderColour = colour;
  return true;
}

std::string BorderName(const Decorations& d) {
  return std::to_string(d.border) + ":" + ColourName(d.borderColour);
}

bool ParseShadow(const std::string& text, Decorations& d) {
  if (text == "1" || text == "0") {
    const Decorations usual;
    d.shadow = text == "1";
    d.shadowX = usual.shadowX, d.shadowY = usual.shadowY, d.shadowBlur = usual.shadowBlur;
    d.shadowColour = usual.shadowColour;
    return true;
  }
  const auto pieces = Split(text, ',', 4);
  if (pieces.size() < 3) return false;
  const auto x = Signed(pieces[0], kMaxShadow), y = Signed(pieces[1], kMaxShadow);
  const auto blur = ParseCount(pieces[2], 0, kMaxShadow);
  if (!x || !y || !blur) return false;
  Rgba colour = Decorations{}.shadowColour;
  if (pieces.size() == 4) {
    const auto parsed = ParseColour(pieces[3]);
    if (!parsed) return false;
    colour = *parsed;
  }
  d.shadow = true;
  d.shadowX = *x, d.shadowY = *y, d.shadowBlur = *blur, d.shadowColour = colour;
  return true;
}

std::string ShadowName(const Decorations& d) {
  if (!d.shadow) return "0";
  return std::to_string(d.shadowX) + "," + std::to_string(d.shadowY) + "," +
         std::to_string(d.shadowBlur) + "," + ColourName(d.shadowColour);
}

namespace {

// The Gaussian's weight from `from` to `to` around `at`, for an erf scale of `s`.
double Mass(double s, double at, double from, double to) {
  return 0.5 * (std::erf((to - at) / s) - std::erf((from - at) / s));
}

}  // namespace

ShadowRow ShadowRowAt(const Decorations& d, std::int32_t width, std::int32_t height, double y) {
  ShadowRow row;
  row.y = y;
  if (d.shadowBlur <= 0) return row;
  const double sigma = d.shadowBlur / 3.0;
  const double s = sigma * std::sqrt(2.0);
  row.whole = Mass(s, y, 0, height);
  const std::int32_t r = CornerRadius(d.radius, width, height);
  if (r <= 0) return row;
  // The rows of the corners are narrower than the tile by an inset at each side: summed in thin
  // rows near y, where the Gaussian has any weight.
  const double reach = 4 * sigma + 1;
  const double step = std::max(0.5, sigma / 4);
  const auto corners = [&](double from, double to) {
    from = std::max(from, y - reach);
    to = std::min(to, y + reach);
    if (from >= to) return;
    const int n = static_cast<int>(std::ceil((to - from) / step));
    const double h = (to - from) / n;
    for (int k = 0; k < n; ++k) {
      const double lo = from + k * h, mid = lo + h / 2;
      const double dy = mid < r ? r - mid : mid - (height - r);
      const double half = std::sqrt(std::max(0.0, static_cast<double>(r) * r - dy * dy));
      const double weight = Mass(s, y, lo, lo + h);
      if (weight < 1e-12) continue;
      row.weights.push_back(weight);
      row.insets.push_back(r - half);
    }
  };
  corners(0, r);
  corners(height - r, height);
  return row;
}

double ShadowCover(const Decorations& d, std::int32_t width, std::int32_t height, double x,
                   const ShadowRow& row) {
  const std::int32_t r = CornerRadius(d.radius, width, height);
  if (d.shadowBlur <= 0) {
    // The tile's corners round its shadow too.
    if (r > 0) {
      return RoundedCover(width, height, r, static_cast<std::int32_t>(std::floor(x)),
                          static_cast<std::int32_t>(std::floor(row.y)));
    }
    return x >= 0 && row.y >= 0 && x < width && row.y < height ? 1.0 : 0.0;
  }
  const double sigma = d.shadowBlur / 3.0;
  const double s = sigma * std::sqrt(2.0);
  double cover = Mass(s, x, 0, width) * row.whole;
  // What the corner rows lack at the side near x; the far side is beyond the Gaussian's reach
  // unless the tile is narrow.
  const double reach = 4 * sigma + 1;
  const bool left = x<r + reach, right = x> width - r - reach;
  if (!left && !right) return cover;
  const double fromLeft = std::erf((0 - x) / s), toRight = std::erf((width - x) / s);
  for (std::size_t k = 0; k < row.weights.size(); ++k) {
    const double inset = row.insets[k];
    double lack = 0;
    if (left) lack += std::erf((inset - x) / s) - fromLeft;
    if (right) lack += toRight - std::erf((width - inset - x) / s);
    cover -= row.weights[k] * 0.5 * lack;
  }
  return std::max(0.0, cover);
}

double ShadowCover(const Decorations& d, std::int32_t width, std::int32_t height, double x,
                   double y) {
  return ShadowCover(d, width, height, x, ShadowRowAt(d, width, height, y));
}

double RoundedCover(std::int32_t width, std::int32_t height, std::int32_t radius, std::int32_t x,
                    std::int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
  const std::int32_t r = CornerRadius(radius, width, height);
  if (r <= 0) return 1.0;
  // The distance of the pixel's square from the nearest corner's centre, mirrored into the
  // first quadrant.
  const double cx = x < r ? r - (x + 1.0) : x >= width - r ? x - (width - r) : -1;
  const double cy = y < r ? r - (y + 1.0) : y >= height - r ? y - (height - r) : -1;
  if (cx < 0 || cy < 0) return 1.0;
  return DiscArea(r, cx, cx + 1, cy, cy + 1);
}

}  // namespace jx
