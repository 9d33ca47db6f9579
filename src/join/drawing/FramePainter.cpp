#include "join/drawing/FramePainter.h"

#include <algorithm>
#include <cmath>

#include "join/plan/Decorations.h"

namespace jx {

namespace {

// A colour with straight (not premultiplied) alpha, each 0 to 1.
struct Colour {
  double b = 0, g = 0, r = 0, a = 1;
};

Colour Over(const Colour& top, const Colour& under) {
  Colour out;
  out.a = top.a + under.a * (1 - top.a);
  if (out.a <= 0) return {0, 0, 0, 0};
  const auto mix = [&](double t, double u) {
    return (t * top.a + u * under.a * (1 - top.a)) / out.a;
  };
  out.b = mix(top.b, under.b), out.g = mix(top.g, under.g), out.r = mix(top.r, under.r);
  return out;
}

Colour Of(Rgba c, double opacity = 1) {
  return {c.blue / 255.0, c.green / 255.0, c.red / 255.0, c.alpha / 255.0 * opacity};
}

Colour Of(platform::RgbQuad c, bool alpha) {
  return {c.blue / 255.0, c.green / 255.0, c.red / 255.0, alpha ? c.reserved / 255.0 : 1.0};
}

std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

struct Tile {
  std::int32_t x, y, width, height;
};

Tile TileOf(const Decorations& d, const PlannedItem& item) {
  return {item.x - d.border, item.y - d.border, item.width + 2 * d.border,
          item.height + 2 * d.border};
}

}  // namespace

bool FramePixel(const Decorations& d, const PlannedItem& item, std::int32_t x, std::int32_t y,
                platform::RgbQuad background, bool alpha, std::uint8_t* pixel,
                const ShadowRow* shadowRow) {
  const Tile tile = TileOf(d, item);
  const std::int32_t tx = x - tile.x, ty = y - tile.y;
  const bool inPicture =
      x >= item.x && y >= item.y && x < item.x + item.width && y < item.y + item.height;
  const std::int32_t corner = std::max(d.radius, d.border);
  // The middle of a picture, away from its corners, is the picture's own.
  if (inPicture &&
      ((tx >= corner && tx < tile.width - corner) || (ty >= corner && ty < tile.height - corner))) {
    return false;
  }
  Colour under = Of(background, alpha);
  if (d.shadow) {
    const double sx = tx + 0.5 - d.shadowX;
    const double cover = shadowRow != nullptr
                             ? ShadowCover(d, tile.width, tile.height, sx, *shadowRow)
                             : ShadowCover(d, tile.width, tile.height, sx, ty + 0.5 - d.shadowY);
    under = Over(Of(d.shadowColour, cover), under);
  }
  const double outer = RoundedCover(tile.width, tile.height, d.radius, tx, ty);
  if (outer <= 0 && !inPicture) {
    if (!d.shadow) return false;  // the background drawn already
  }
  Colour face = Of(d.borderColour);
  Colour out;
  if (inPicture) {
    // The pixel's square shared by what covers it: the picture inside its rounded corner, kept
    // as it is (as in the picture's middle), the border between the two curves, and what lies
    // under the tile outside the outer one.
    const Colour picture{pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0,
                         alpha ? pixel[3] / 255.0 : 1.0};
    const double inner = RoundedCover(item.width, item.height, std::max(0, d.radius - d.border),
                                      x - item.x, y - item.y);
    const double ring = d.border > 0 ? std::max(0.0, outer - inner) : 0.0;
    const Colour edge = Over(face, under);
    const double outside = std::max(0.0, 1 - inner - ring);
    out.a = picture.a * inner + edge.a * ring + under.a * outside;
    if (out.a <= 0) {
      out = {0, 0, 0, 0};
    } else {
      const auto mix = [&](double p, double e, double u) {
        return (p * picture.a * inner + e * edge.a * ring + u * under.a * outside) / out.a;
      };
      out.b = mix(picture.b, edge.b, under.b), out.g = mix(picture.g, edge.g, under.g);
      out.r = mix(picture.r, edge.r, under.r);
    }
  } else {
    // The tile over what lies under it, by how much of the pixel the rounded tile covers.
    face.a *= outer;
    out = Over(face, under);
  }
  pixel[0] = Byte(out.b), pixel[1] = Byte(out.g), pixel[2] = Byte(out.r);
  if (alpha) pixel[3] = Byte(out.a);
  return true;
}

void PaintFrames(const JoinPlan& plan, std::int32_t part, Band& band, platform::RgbQuad background,
                 bool alpha, std::int32_t offset) {
  const Decorations& d = plan.decorations;
  if (!d.Any()) return;
  const FrameRoom room = RoomOf(d);
  const std::int32_t top = band.Top() + offset, end = top + band.Count();
  const std::size_t n = alpha ? 4 : 3;
  for (const PlannedItem& item : plan.items) {
    if (!item.placed || item.canvas != part) continue;
    // Inside the band's width, whatever the plan holds.
    const std::int32_t x0 = std::max(0, item.x - room.left);
    const std::int32_t x1 = std::min(band.Width(), item.x + item.width + room.right);
    const std::int32_t y0 = std::max(top, item.y - room.top);
    const std::int32_t y1 = std::min(end, item.y + item.height + room.bottom);
    const Tile tile = TileOf(d, item);
    const std::int32_t corner = std::max(d.radius, d.border);
    for (std::int32_t y = y0; y < y1; ++y) {
      std::uint8_t* row = band.Row(y - top);
      // What the shadow's pixels of this row share, worked out once.
      const ShadowRow shadowRow =
          d.shadow ? ShadowRowAt(d, tile.width, tile.height, y - tile.y + 0.5 - d.shadowY)
                   : ShadowRow{};
      // Rows between the corners leave the picture's middle alone: only its sides are drawn.
      const bool middle = y >= tile.y + corner && y < tile.y + tile.height - corner &&
                          y >= item.y && y < item.y + item.height;
      const std::int32_t skipFrom = middle ? item.x : x1;
      const std::int32_t skipTo = middle ? item.x + item.width : x1;
      for (std::int32_t x = x0; x < x1; ++x) {
        if (x == skipFrom) x = skipTo;
        if (x >= x1) break;
        FramePixel(d, item, x, y, background, alpha, row + n * static_cast<std::size_t>(x),
                   &shadowRow);
      }
    }
  }
}

}  // namespace jx
