#pragma once
// One line of text, shaped and drawn without Qt: fontconfig finds the fonts (and, per run, a
// font for what the chosen one lacks), fribidi gives the visual order of right-to-left runs,
// HarfBuzz shapes each run and FreeType draws the glyphs as antialiased coverage, a few rows at
// a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "imaging/text/FontFinder.h"

namespace jx::text {

// A glyph placed on the line: positions in 1/64 pixel from the line's start on the baseline,
// y upwards.
struct PlacedGlyph {
  int face = 0;  // which of the typesetter's faces
  std::uint32_t id = 0;
  std::int32_t x = 0, y = 0;
  std::uint32_t cluster = 0;  // the first character (counted in code points) it draws
};

struct ShapedLine {
  std::vector<PlacedGlyph> glyphs;  // in visual order, left to right
  std::int32_t advance = 0;         // 1/64 pixel
  int ascent = 0, descent = 0;      // whole pixels above and below the baseline
  bool uncovered = false;           // some character no installed font has
  int Width() const { return (advance + 63) / 64; }
  int Height() const { return ascent + descent; }
};

class Typesetter {
 public:
  // `family` empty: the desktop's sans-serif. `pixels`: the em size.
  Typesetter(const std::string& family, int pixels, const std::string& style = {});
  ~Typesetter();
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  bool Usable() const { return !faces_.empty(); }
  bool FamilyFound() const { return finder_.FamilyFound(); }
  // The family that draws the text when the one asked for is missing.
  std::string FamilyUsed() const;
  int Pixels() const { return pixels_; }
  // The font file behind a face of a shaped line (for comparisons with other shapers).
  const FontFile& FileOf(int face) const;

  ShapedLine Shape(std::string_view utf8);
  // `utf8` whole if it is at most `maxWidth` pixels wide, else with characters from its middle
  // replaced by "…" so that it is; "" when not even "…" fits.
  std::string Shorten(std::string_view utf8, int maxWidth);

  // Joins the coverage (0 to 255) of rows [firstRow, firstRow + rows) of `line` into `coverage`
  // (`rows` rows of `width` bytes, `stride` apart). Row 0 is the line's top (its ascent above the
  // baseline) unless `ascent` is given (lines of one row share a baseline); the line starts `left`
  // pixels in. What falls outside the width is clipped.
  void DrawRows(const ShapedLine& line, int left, int firstRow, int rows, std::uint8_t* coverage,
                int width, std::ptrdiff_t stride, int ascent = -1);

 private:
  struct Face;
  struct Bitmap {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> pixels;
  };
  int FaceOf(const FontFile& file);
  int FaceFor(char32_t codepoint, int previous);
  const Bitmap& GlyphBitmap(int face, std::uint32_t id, int subpixel);

  int pixels_;
  FontFinder finder_;
  FtLibrary library_;
  std::vector<std::unique_ptr<Face>> faces_;
  std::map<std::tuple<int, std::uint32_t, int>, Bitmap> bitmaps_;
};

// UTF-8 to code points; a malformed byte reads as U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace jx::text
