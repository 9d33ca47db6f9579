/*
 * Blends shaped caption text into bands of pixels, a slice of rows at a time. Paint clips each
 * caption box of its part to the band, shapes the lines on first contact and passes pointers to
 * the box's rows to DrawCaptionRows. That gathers the text as coverage, darkens the plate if there
 * is one, then mixes in the ink. Shaped lines stay in `shaped_` between bands until the box's last
 * row is drawn, so bands are expected from top to bottom.
 */
#include "join/drawing/CaptionPainter.h"

#include <algorithm>
#include <cstring>

namespace jx {

// Keeps a reference to `plan`, which must outlive the painter.
CaptionPainter::CaptionPainter(const JoinPlan& plan, std::int32_t part) : plan_(plan), part_(part) {
  if (!plan.captions.boxes.empty()) {
    typesetter_ =
        std::make_unique<text::Typesetter>(plan.captions.style.font, plan.captions.style.size);
  }
}

void DrawCaptionRows(const CaptionDrawing& drawing, const PlannedCaption& box,
                     const std::vector<text::ShapedLine>& lines, text::Typesetter& typesetter,
                     std::int32_t top, std::int32_t rows, std::uint8_t* const* out, bool alpha,
                     std::vector<std::uint8_t>& coverage) {
  const std::size_t width = static_cast<std::size_t>(box.width);
  // Zeroed for each slice, since pixels no line touches must read as no ink.
  coverage.assign(width * static_cast<std::size_t>(rows), 0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::int32_t lineTop = box.y + static_cast<std::int32_t>(k) * drawing.lineHeight;
    const std::int32_t from = std::max(top, lineTop);
    const std::int32_t to = std::min(top + rows, lineTop + drawing.lineHeight);
    if (from >= to) continue;
    const int left = (box.width - lines[k].Width()) / 2;  // centred
    typesetter.DrawRows(lines[k], std::max(0, left), from - lineTop, to - from,
                        coverage.data() + static_cast<std::size_t>(from - top) * width, box.width,
                        box.width, drawing.ascent);
  }
  // A number's plate is dark, its ink light, so that it reads over any picture.
  const Rgba c = box.plate ? Rgba{255, 255, 255, 255} : drawing.style.colour;
  const std::size_t n = alpha ? 4 : 3;
  if (box.plate) {
    for (std::int32_t r = 0; r < rows; ++r) {
      std::uint8_t* p = out[r];
      for (std::size_t x = 0; x < width; ++x, p += n) {
        // Keeps 95/255 of the colour, rounded: 255 becomes 95. Opacity below gains the other 160,
        // so 0 becomes 160 and 255 stays 255.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>((p[k] * 95 + 127) / 255);
        if (alpha) p[3] = static_cast<std::uint8_t>(160 + p[3] * 95 / 255);
      }
    }
  }
  for (std::int32_t r = 0; r < rows; ++r) {
    std::uint8_t* p = out[r];
    const std::uint8_t* cover = coverage.data() + static_cast<std::size_t>(r) * width;
    for (std::size_t x = 0; x < width; ++x, p += n) {
      const int a = cover[x] * c.alpha / 255;
      if (a == 0) continue;
      const auto mix = [&](std::uint8_t under, std::uint8_t ink) {
        return static_cast<std::uint8_t>((ink * a + under * (255 - a) + 127) / 255);
      };
      // Over a fully transparent pixel `total` equals `a`, so the ink's colour is stored undiluted
      // and only the opacity is partial.
      if (alpha && p[3] < 255) {
        // Ink over a transparent pixel: the colours weighed by their opacities.
        const int under = p[3], total = a + under * (255 - a) / 255;
        const auto blend = [&](std::uint8_t u, std::uint8_t ink) {
          return static_cast<std::uint8_t>(
              total == 0 ? 0 : (ink * a + u * under * (255 - a) / 255 + total / 2) / total);
        };
        p[0] = blend(p[0], c.blue), p[1] = blend(p[1], c.green), p[2] = blend(p[2], c.red);
        p[3] = static_cast<std::uint8_t>(total);
        continue;
      }
      p[0] = mix(p[0], c.blue), p[1] = mix(p[1], c.green), p[2] = mix(p[2], c.red);
    }
  }
}

void CaptionPainter::Paint(Band& band, bool alpha, std::int32_t offset) {
  if (!typesetter_) return;
  const CaptionDrawing& drawing = plan_.captions;
  // Part coordinates, like the boxes; `y - top` below turns them back into band rows.
  const std::int32_t top = band.Top() + offset, end = top + band.Count();
  const std::size_t n = alpha ? 4 : 3;
  for (std::size_t b = 0; b < drawing.boxes.size(); ++b) {
    const PlannedCaption& box = drawing.boxes[b];
    if (box.canvas != part_) continue;
    const std::int32_t height = static_cast<std::int32_t>(box.lines.size()) * drawing.lineHeight;
    const std::int32_t y0 = std::max(top, box.y), y1 = std::min(end, box.y + height);
    if (y0 >= y1) continue;
    auto& lines = shaped_[b];
    if (lines.empty()) {
      for (const std::string& line : box.lines) lines.push_back(typesetter_->Shape(line));
    }
    std::vector<std::uint8_t*> rows;
    for (std::int32_t y = y0; y < y1; ++y) {
      rows.push_back(band.Row(y - top) + n * static_cast<std::size_t>(box.x));
    }
    DrawCaptionRows(drawing, box, lines, *typesetter_, y0, y1 - y0, rows.data(), alpha, coverage_);
    // A box that continues below this band keeps its shaped lines for the next one.
    if (y1 == box.y + height) shaped_.erase(b);  // every row drawn
  }
}

}  // namespace jx
