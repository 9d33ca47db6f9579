#pragma once
// A tall page drawn in memory and "screenshots" of it taken at scroll positions, with a sticky
// header and footer in every capture, for the stitching tests and benchmarks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/surface/Bitmap.h"

namespace jx::test {

// 24-bit pixels, blue-green-red, rows top first.
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgr;

  Image() = default;
  Image(std::int32_t w, std::int32_t h, std::uint8_t fill = 255)
      : width(w), height(h), bgr(static_cast<std::size_t>(w) * h * 3, fill) {}
  std::uint8_t* Pixel(std::int32_t x, std::int32_t y) {
    return bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  const std::uint8_t* Pixel(std::int32_t x, std::int32_t y) const {
    return bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  void Set(std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = Pixel(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  void Fill(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t r,
            std::uint8_t g, std::uint8_t b) {
    for (std::int32_t j = std::max(0, y); j < std::min(height, y + h); ++j) {
      for (std::int32_t i = std::max(0, x); i < std::min(width, x + w); ++i) Set(i, j, r, g, b);
    }
  }
  // Rows [y, y + h) of this picture.
  Image Rows(std::int32_t y, std::int32_t h) const {
    Image out(width, h);
    std::copy_n(bgr.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                static_cast<std::size_t>(h) * width * 3, out.bgr.begin());
    return out;
  }
  // The picture on top of `below`, which has the same width.
  Image Above(const Image& below) const {
    Image out = *this;
    out.height += below.height;
    out.bgr.insert(out.bgr.end(), below.bgr.begin(), below.bgr.end());
    return out;
  }
  // Rows become columns: a page that scrolls down becomes one that scrolls right.
  Image Transposed() const {
    Image out(height, width);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) std::copy_n(Pixel(x, y), 3, out.Pixel(y, x));
    }
    return out;
  }
  std::unique_ptr<platform::Bitmap> ToBitmap() const {
    auto bitmap = platform::Bitmap::CreateDib(width, height, 24);
    if (!bitmap) throw std::runtime_error("no bitmap");
    for (std::int32_t y = 0; y < height; ++y) {
      std::copy_n(Pixel(0, y), static_cast<std::size_t>(width) * 3, bitmap->TopRow(y));
    }
    return bitmap;
  }
  static Image FromBitmap(const platform::Bitmap& bitmap) {
    Image out(bitmap.Width(), bitmap.Height());
    for (std::int32_t y = 0; y < out.height; ++y) {
      std::copy_n(bitmap.TopRow(y), static_cast<std::size_t>(out.width) * 3, out.Pixel(0, y));
    }
    return out;
  }
};

// Small deterministic numbers for the drawings.
class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::int32_t Next(std::int32_t below) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((state_ >> 8) % static_cast<std::uint32_t>(below));
  }

 private:
  std::uint32_t state_;
};

// A bar of `height` rows with small coloured marks: different on every row, the same in
// every capture.
inline Image DrawBar(std::int32_t width, std::int32_t height, std::uint32_t seed,
                     std::uint8_t shade) {
  Image bar(width, height);
  bar.Fill(0, 0, width, height, shade / 3, shade / 2, shade);
  Numbers n(seed);
  for (std::int32_t x = 6; x + 10 < width; x += 14 + n.Next(20)) {
    const std::int32_t top = n.Next(std::max(1, height / 2));
    bar.Fill(x, top, 4 + n.Next(8), 2 + n.Next(std::max(1, height - top - 1)),
             static_cast<std::uint8_t>(120 + n.Next(130)), static_cast<std::uint8_t>(n.Next(250)),
             40);
  }
  return bar;
}

// Scrolling content: paragraphs of "text" (glyph-like marks, each row of a line different),
// coloured pictures, and the blank runs given as [first row, rows) pairs. `stripes` rows from
// `stripesAt` repeat one 16-row band of marks.
struct PageContent {
  std::int32_t width = 320;
  std::int32_t height = 1200;
  std::uint32_t seed = 7;
  std::vector<std::pair<std::int32_t, std::int32_t>> blank;
  std::int32_t stripesAt = 0;
  std::int32_t stripes = 0;
};

inline Image DrawContent(const PageContent& c) {
  Image page(c.width, c.height);
  Numbers n(c.seed);
  std::int32_t y = 8;
  while (y < c.height) {
    if (n.Next(5) == 0) {
      // A picture: a colour ramp with a little noise.
      const std::int32_t h = 30 + n.Next(50);
      const std::int32_t x0 = 10 + n.Next(40);
      const std::int32_t w = c.width / 2 + n.Next(c.width / 3);
      for (std::int32_t j = 0; j < h && y + j < c.height; ++j) {
        for (std::int32_t i = 0; i < w && x0 + i < c.width; ++i) {
          page.Set(x0 + i, y + j, static_cast<std::uint8_t>((i * 3 + j) % 256),
                   static_cast<std::uint8_t>((j * 5 + 40) % 256),
                   static_cast<std::uint8_t>(100 + n.Next(40)));
        }
      }
      y += h + 12;
      continue;
    }
    // A paragraph of text lines 14 rows high, 6 rows apart.
    const std::int32_t lines = 1 + n.Next(5);
    const std::uint8_t ink = static_cast<std::uint8_t>(n.Next(90));
    for (std::int32_t l = 0; l < lines && y < c.height; ++l) {
      const std::int32_t end = c.width - 10 - n.Next(c.width / 3);
      for (std::int32_t x = 10; x + 9 < end; x += 2 + n.Next(9)) {
        const std::int32_t w = 3 + n.Next(6);
        for (std::int32_t j = 2 + n.Next(3); j < 14 - n.Next(3); ++j) {
          for (std::int32_t i = 0; i < w; ++i) {
            if (n.Next(3) != 0 && y + j < c.height)
              page.Set(x + i, y + j, ink, ink, static_cast<std::uint8_t>(ink + 40));
          }
        }
        x += w;
      }
      y += 20;
    }
    y += 14;
  }
  if (c.stripes > 0) {
    Numbers s(c.seed + 1);
    Image band(c.width, 16);
    for (std::int32_t j = 3; j < 13; ++j) {
      for (std::int32_t i = 0; i < c.width; ++i) {
        if (s.Next(2) == 0) band.Set(i, j, 30, 90, 160);
      }
    }
    for (std::int32_t j = 0; j < c.stripes; ++j) {
      std::copy_n(band.Pixel(0, j % 16), static_cast<std::size_t>(c.width) * 3,
                  page.Pixel(0, c.stripesAt + j));
    }
  }
  for (const auto& [first, rows] : c.blank) page.Fill(0, first, c.width, rows, 255, 255, 255);
  return page;
}

// A window of `view` rows (header and footer included) scrolled to each of `positions`.
struct Captures {
  Image page;  // header, all the content, footer: what one tall capture would show
  std::vector<Image> shots;
};

inline Captures Capture(const Image& content, const Image& header, const Image& footer,
                        std::int32_t view, const std::vector<std::int32_t>& positions) {
  Captures out;
  out.page = header.Above(content).Above(footer);
  const std::int32_t scrolled = view - header.height - footer.height;
  for (const std::int32_t p : positions) {
    out.shots.push_back(header.Above(content.Rows(p, scrolled)).Above(footer));
  }
  return out;
}

}  // namespace jx::test
