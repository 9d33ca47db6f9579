#pragma once
// Pages as a browser shows them while they scroll, drawn in memory for the stitching tests:
// text set from glyph-like marks, code blocks and log tables, sticky bars with a shadow under
// them, a clock in a bar, a header that shrinks once it pins, and a scrollbar whose thumb
// follows the scroll position.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "ScrolledPage.h"

namespace jx::test {

// A font of 48 glyphs, 7 x 11 marks each, every one a different random pattern.
class Glyphs {
 public:
  static constexpr int kCount = 48;
  static constexpr int kWidth = 7;
  static constexpr int kHeight = 11;
  Glyphs() {
    Numbers n(99);
    for (auto& glyph : bits_) {
      for (auto& row : glyph) row = static_cast<std::uint8_t>(n.Next(128) | 1);
    }
  }
  bool On(int glyph, int x, int y) const { return (bits_[glyph % kCount][y] >> x) & 1; }

 private:
  std::array<std::array<std::uint8_t, kHeight>, kCount> bits_{};
};

struct Rgb {
  std::uint8_t r, g, b;
};

// One glyph at (x, y), each mark `scale` pixels square.
inline void DrawGlyph(Image& image, int glyph, int x, int y, int scale, Rgb ink) {
  static const Glyphs glyphs;
  for (int j = 0; j < Glyphs::kHeight; ++j) {
    for (int i = 0; i < Glyphs::kWidth; ++i) {
      if (glyphs.On(glyph, i, j))
        image.Fill(x + i * scale, y + j * scale, scale, scale, ink.r, ink.g, ink.b);
    }
  }
}

// Words of random glyphs from x to at most `right`; returns where the text ends.
inline int DrawWords(Image& image, Numbers& n, int x, int y, int right, int scale, Rgb ink) {
  const int advance = (Glyphs::kWidth + 1) * scale;
  while (x + advance * 3 < right) {
    const int letters = 2 + n.Next(7);
    for (int l = 0; l < letters && x + advance < right; ++l, x += advance) {
      DrawGlyph(image, n.Next(Glyphs::kCount), x, y, scale, ink);
    }
    x += advance;
  }
  return x;
}

// A documentation page: headings, paragraphs and code blocks close together (no gap is
// longer than a few rows), then the blank stretches given as [first row, rows) pairs.
struct DocPage {
  std::int32_t width = 400;
  std::int32_t height = 2000;
  std::uint32_t seed = 3;
  bool dark = false;
  bool listing = false;  // only lines of code, one every 15 rows, indented variously
  std::vector<std::pair<std::int32_t, std::int32_t>> blank;
};

inline Image DrawDocPage(const DocPage& d) {
  const Rgb paper = d.dark ? Rgb{30, 32, 38} : Rgb{255, 255, 255};
  const Rgb ink = d.dark ? Rgb{210, 210, 200} : Rgb{30, 30, 40};
  Image page(d.width, d.height);
  page.Fill(0, 0, d.width, d.height, paper.r, paper.g, paper.b);
  Numbers n(d.seed);
  std::int32_t y = 6;
  while (y < d.height) {
    const int kind = d.listing ? 2 : n.Next(8);
    if (kind == 0) {  // a heading
      DrawWords(page, n, 12, y + 2, d.width / 2 + n.Next(d.width / 3), 2, Rgb{20, 60, 140});
      y += 30;
    } else if (kind == 1) {  // a code block on a grey ground
      const int lines = 2 + n.Next(5);
      page.Fill(12, y, d.width - 40, lines * 16 + 8, 238, 240, 244);
      for (int l = 0; l < lines; ++l) {
        DrawWords(page, n, 20 + 16 * n.Next(3), y + 6 + l * 16, d.width - 40, 1,
                  Rgb{static_cast<std::uint8_t>(n.Next(160)), 60, 90});
      }
      y += lines * 16 + 14;
    } else {  // a paragraph
      const int lines = 1 + n.Next(5);
      for (int l = 0; l < lines; ++l) {
        DrawWords(page, n, 12 + (d.listing ? 16 * n.Next(4) : 0), y + 3,
                  d.width - 20 - (l + 1 == lines ? n.Next(d.width / 2) : 0), 1, ink);
        y += 15;
      }
      if (!d.listing) y += 5;
    }
  }
  for (const auto& [first, rows] : d.blank) {
    page.Fill(0, first, d.width, rows, paper.r, paper.g, paper.b);
  }
  return page;
}

// A log table: rows of 30 pixels with a rule below each; every row has the same time stamp but
// for its last two digits, the same message, and a request number of its own. `same` draws
// every row alike.
inline Image DrawLogTable(std::int32_t width, std::int32_t rows, bool same) {
  Image page(width, rows * 30);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::int32_t y = r * 30;
    page.Fill(0, y + 29, width, 1, 220, 220, 226);
    const int stamp[] = {1, 7, 2, 3, same ? 0 : r / 10 % 6, same ? 0 : r % 10};
    for (int i = 0; i < 6; ++i) DrawGlyph(page, stamp[i], 8 + i * 8, y + 9, 1, Rgb{90, 90, 90});
    Numbers message(1);
    const std::int32_t end = DrawWords(page, message, 64, y + 9, width - 80, 1, Rgb{20, 20, 30});
    for (int i = 0; i < 3; ++i) {
      DrawGlyph(page, same ? i : (r * 7 + i * 13) % Glyphs::kCount, end + i * 8, y + 9, 1,
                Rgb{20, 20, 30});
    }
  }
  return page;
}

// A plain bar with a title of glyphs.
inline Image DrawTitleBar(std::int32_t width, std::int32_t height, std::uint32_t seed, Rgb ground) {
  Image bar(width, height);
  bar.Fill(0, 0, width, height, ground.r, ground.g, ground.b);
  Numbers n(seed);
  DrawWords(bar, n, 10, (height - Glyphs::kHeight) / 2, width / 2, 1, Rgb{250, 250, 250});
  return bar;
}

// The browser window around the page.
struct Browser {
  std::int32_t view = 300;        // rows of a capture
  Image header;                   // sticky at the top once it pins (none when empty)
  Image footer;                   // fixed at the bottom (none when empty)
  std::int32_t headerShadow = 0;  // rows under the header that its shadow darkens
  std::int32_t footerShadow = 0;  // rows above the footer likewise
  std::int32_t fadeIn = 0;        // rows above the footer (and its shadow) whose content fades in
  std::int32_t scrollbar = 0;     // width of the page's scrollbar
  bool scrollbarLeft = false;
  std::int32_t clock = 0;  // height of a clock's digits in the header, changing every capture
  Image sidebar;           // fixed at the left beside the scrolled page, below the header
  // The header as the top of the page shows it before it pins: part of the page, scrolled
  // away with it, and replaced by `header` in every capture but the one at position 0.
  Image unpinned;
};

struct Browsed {
  std::vector<Image> shots;
  Image truth;  // the page as one capture the height of all would show it
  // The columns that are the same in the shots and the truth: all but the scrollbar.
  std::int32_t from = 0;
  std::int32_t to = 0;
};

// Darkens rows [y, y + rows) of `image`, most at the first row when `darkestFirst` (a header's
// shadow below it), else at the last (a footer's above it).
inline void Shadow(Image& image, std::int32_t y, std::int32_t rows, bool darkestFirst) {
  for (std::int32_t j = 0; j < rows; ++j) {
    const std::int32_t k = darkestFirst ? j : rows - 1 - j;
    const std::int32_t keep = 256 - 90 * (rows - k) / rows;  // 35 % to a few %
    for (std::int32_t x = 0; x < image.width; ++x) {
      std::uint8_t* p = image.Pixel(x, y + j);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * keep / 256);
    }
  }
}

// Captures of `content` scrolled to each of `positions` (rows of the page, including the
// unpinned header when there is one). The first position must be 0 when the header unpins.
inline Browsed Browse(const Image& content, const Browser& b,
                      const std::vector<std::int32_t>& positions) {
  const Image page = b.unpinned.height > 0 ? b.unpinned.Above(content) : content;
  const std::int32_t w = page.width;
  Browsed out;
  out.from = b.scrollbarLeft ? b.scrollbar : 0;
  out.to = b.scrollbarLeft ? w : w - b.scrollbar;
  std::vector<std::int32_t> headers;  // header rows of each capture
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::int32_t p = positions[i];
    const bool pinned = b.unpinned.height == 0 || p > 0;
    const std::int32_t top = pinned ? b.header.height : 0;
    const std::int32_t scrolled = b.view - top - b.footer.height;
    Image shot(w, b.view);
    std::copy_n(page.Pixel(0, p), static_cast<std::size_t>(w) * scrolled * 3, shot.Pixel(0, top));
    if (pinned) {
      std::copy(b.header.bgr.begin(), b.header.bgr.end(), shot.bgr.begin());
      if (b.clock > 0) {
        const int digits[] = {1, 2, 4, static_cast<int>(i % 6), static_cast<int>(i * 7 % 10)};
        const int scale = b.clock / Glyphs::kHeight;
        for (int d = 0; d < 5; ++d) {
          shot.Fill(w - 190 + d * 8 * scale, (b.header.height - b.clock) / 2, 7 * scale, b.clock,
                    60, 70, 160);
          DrawGlyph(shot, digits[d], w - 190 + d * 8 * scale, (b.header.height - b.clock) / 2,
                    scale, Rgb{250, 250, 250});
        }
      }
      Shadow(shot, top, b.headerShadow, true);
    }
    for (std::int32_t y = top; y < b.view - b.footer.height && b.sidebar.width > 0; ++y) {
      std::copy_n(b.sidebar.Pixel(0, y), static_cast<std::size_t>(b.sidebar.width) * 3,
                  shot.Pixel(0, y));
    }
    const std::int32_t faded = b.view - b.footer.height - b.footerShadow - b.fadeIn;
    for (std::int32_t j = 0; j < b.fadeIn; ++j) {
      const std::int32_t opacity = 256 * (b.fadeIn - j) / (b.fadeIn + 1);  // towards the paper
      for (std::int32_t x = 0; x < w; ++x) {
        std::uint8_t* pixel = shot.Pixel(x, faded + j);
        for (int c = 0; c < 3; ++c)
          pixel[c] = static_cast<std::uint8_t>(255 - (255 - pixel[c]) * opacity / 256);
      }
    }
    if (b.footer.height > 0) {
      Shadow(shot, b.view - b.footer.height - b.footerShadow, b.footerShadow, false);
      std::copy(b.footer.bgr.begin(), b.footer.bgr.end(),
                shot.bgr.begin() + static_cast<std::ptrdiff_t>(b.view - b.footer.height) * w * 3);
    }
    if (b.scrollbar > 0) {
      const std::int32_t x = b.scrollbarLeft ? 0 : w - b.scrollbar;
      shot.Fill(x, 0, b.scrollbar, b.view, 241, 241, 241);
      const std::int32_t length = std::max(20, b.view * b.view / page.height);
      const std::int32_t at = p * (b.view - length) / std::max(1, page.height - scrolled);
      shot.Fill(x + 3, at, b.scrollbar - 6, length, 193, 193, 193);
    }
    headers.push_back(top);
    out.shots.push_back(shot);
  }
  // The first capture down to its footer's shadow, the page after it down to the last
  // capture's footer's shadow, then that capture's end.
  const std::int32_t tail = b.footer.height + b.footerShadow + b.fadeIn;
  const Image& first = out.shots.front();
  const Image& last = out.shots.back();
  const std::int32_t firstEnd = positions.front() + b.view - tail - headers.front();
  const std::int32_t lastEnd = positions.back() + b.view - tail - headers.back();
  out.truth = first.Rows(0, b.view - tail)
                  .Above(page.Rows(firstEnd, lastEnd - firstEnd))
                  .Above(last.Rows(b.view - tail, tail));
  return out;
}

}  // namespace jx::test
