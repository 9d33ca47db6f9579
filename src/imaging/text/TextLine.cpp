/*
 * Takes one line of UTF-8 to placed glyphs, and those to pixel coverage. Shape decodes the text,
 * chooses a face for each character, groups characters into runs, puts the runs in visual order
 * and has HarfBuzz place the glyphs; Shorten repeats this on trial texts until one fits. DrawRows
 * renders the placed glyphs through a cache of bitmaps. Glyphs name their face by its index in
 * faces_, which only grows, so a shaped line stays drawable after later calls, but only by the
 * typesetter that made it.
 */
#include "imaging/text/TextLine.h"

#include <algorithm>
#include <cmath>

#include <fribidi.h>
#include FT_OUTLINE_H

namespace jx::text {

// One font file opened twice, by FreeType for drawing and by HarfBuzz for shaping; both must use
// the same face index and size or the glyph ids and positions would not match.
struct Typesetter::Face {
  FontFile file;
  FtFace ft;
  HbFont hb;
};

namespace {

constexpr char32_t kEllipsis = U'\u2026';

bool Joins(char32_t c) {
  // Marks, joiners and variation selectors belong with the character before them.
  const hb_unicode_general_category_t category =
      hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || c == 0x200C || c == 0x200D ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Spaces, digits and much punctuation belong to no single script, so they follow their neighbours
// and do not break a run.
bool Common(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// A stretch of the text in logical order; start and length count code points, not bytes.
struct Run {
  std::size_t start = 0, length = 0;
  int face = 0;
  FriBidiLevel level = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
};

// The runs' visual order: the reversals of the bidi algorithm applied to whole runs (each run is
// of one level, and HarfBuzz lays out a right-to-left run in visual order itself).
void ReorderRuns(std::vector<Run>& runs) {
  if (runs.empty()) return;
  // 127 is the largest value a level can hold, so text without an odd level skips the loop below
  // and keeps its order.
  FriBidiLevel highest = 0, lowestOdd = 127;
  for (const Run& run : runs) {
    highest = std::max(highest, run.level);
    if (run.level % 2) lowestOdd = std::min(lowestOdd, run.level);
  }
  // Runs A B C D E with levels 0 1 2 1 0: level 2 reverses C alone, level 1 turns B C D into D C
  // B, and the result is A D C B E.
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < runs.size() && runs[end].level >= level) ++end;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
    // such as a stray continuation byte.
    const int length = byte < 0x80         ? 1
                       : (byte >> 5) == 6  ? 2
                       : (byte >> 4) == 14 ? 3
                       : (byte >> 3) == 30 ? 4
                                           : 0;
    char32_t c = length == 1   ? byte
                 : length == 2 ? byte & 0x1F
                 : length == 3 ? byte & 0x0F
                               : byte & 0x07;
    bool good = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      good = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest value for each length rejects overlong forms: C0 80 would decode to 0, below
    // the 0x80 that two bytes require. Surrogates and values above 0x10FFFF are refused as well.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    good = good && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    text.push_back(good ? c : U'\uFFFD');
    // A bad sequence gives up one byte only, so valid text after it survives: E2 82 41 reads as
    // two U+FFFD and then "A".
    i += good ? static_cast<std::size_t>(length) : 1;
  }
  return text;
}

// Does no checking, so it expects code points such as DecodeUtf8 yields. The ellipsis U+2026 takes
// the three-byte branch and becomes E2 80 A6.
std::string EncodeUtf8(std::u32string_view text) {
  std::string utf8;
  for (const char32_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// The primary font takes index 0, which FaceFor and Shape rely on. If FreeType does not start or
// that font does not open, faces_ stays empty and Shape returns an empty line.
Typesetter::Typesetter(const std::string& family, int pixels, const std::string& style)
    : pixels_(std::clamp(pixels, 1, 4096)), finder_(family, style) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  library_.reset(library);
  if (finder_.Primary()) FaceOf(*finder_.Primary());
}

// Defined here because Face is complete only in this file. Members go in reverse order of
// declaration, so the faces are released before the library they came from.
Typesetter::~Typesetter() = default;

std::string Typesetter::FamilyUsed() const {
  return faces_.empty() ? std::string() : faces_.front()->file.family;
}

const FontFile& Typesetter::FileOf(int face) const {
  return faces_.at(static_cast<std::size_t>(face))->file;
}

// Returns the index of an already opened face or opens the file; -1 when it cannot be opened or
// does not scale.
int Typesetter::FaceOf(const FontFile& file) {
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (faces_[i]->file == file) return static_cast<int>(i);
  }
  if (!library_) return -1;
  FT_Face ft = nullptr;
  if (FT_New_Face(library_.get(), file.path.c_str(), file.index, &ft) != 0) return -1;
  auto face = std::make_unique<Face>();
  face->file = file;
  // Ownership is taken before the scalability test, so the early return frees the face.
  face->ft.reset(ft);
  if (FT_IS_SCALABLE(ft)) {
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixels_));
  } else {
    return -1;
  }
  // HarfBuzz counts references: the font keeps the face and the face keeps the blob, so these
  // local handles may go at the end of the function.
  const HbBlob blob(hb_blob_create_from_file(file.path.c_str()));
  const HbFace hbFace(hb_face_create(blob.get(), static_cast<unsigned>(file.index)));
  face->hb.reset(hb_font_create(hbFace.get()));
  // The scale makes HarfBuzz answer in 1/64 pixel, the unit FreeType uses: 20 pixels give 1280.
  hb_font_set_scale(face->hb.get(), pixels_ * 64, pixels_ * 64);
  faces_.push_back(std::move(face));
  return static_cast<int>(faces_.size() - 1);
}

int Typesetter::FaceFor(char32_t c, int previous) {
  if (faces_.empty()) return -1;
  const auto has = [&](int face) {
    return face >= 0 && FT_Get_Char_Index(faces_[static_cast<std::size_t>(face)]->ft.get(), c) != 0;
  };
  // A mark stays on its base's face even when that face lacks it, since the two must be shaped
  // together. Other characters without a script stay only if the face has them.
  if (previous >= 0 && (Joins(c) || Common(hb_unicode_script(hb_unicode_funcs_get_default(), c)))) {
    if (has(previous) || Joins(c)) return previous;
  }
  // The primary font comes before any fallback, so text returns to it as soon as it can.
  if (has(0)) return 0;
  if (const auto file = finder_.Covering(c)) {
    const int face = FaceOf(*file);
    // Fontconfig's coverage is confirmed against the character map of the face as opened.
    if (face >= 0 && has(face)) return face;
  }
  return -1;
}

ShapedLine Typesetter::Shape(std::string_view utf8) {
  ShapedLine line;
  if (faces_.empty()) return line;
  const std::u32string text = DecodeUtf8(utf8);
  const auto length = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  if (!text.empty()) {
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    // The direction is left open, so fribidi takes it from the first strongly directional
    // character.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // A result of 0 means failure; the text is then laid out from left to right.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0) {
      std::fill(levels.begin(), levels.end(), FriBidiLevel{0});
    }
  }

  // Logical runs of one face, one level and one script.
  std::vector<Run> runs;
  int previousFace = -1;
  hb_script_t previousScript = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int face = FaceFor(text[i], previousFace);
    if (face < 0) {
      line.uncovered = true;
      face = 0;  // drawn as the primary font's missing glyph
    }
    hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), text[i]);
    // A character without a script takes the one before it. At the start of the text there is
    // none, so in "(abc" the bracket opens a common run, which becomes Latin when "a" joins it.
    if (Common(script)) script = previousScript;
    if (runs.empty() || runs.back().face != face || runs.back().level != levels[i] ||
        (!Common(runs.back().script) && !Common(script) && runs.back().script != script)) {
      runs.push_back({i, 0, face, levels[i], script});
    } else if (Common(runs.back().script)) {
      runs.back().script = script;
    }
    ++runs.back().length;
    previousFace = face;
    previousScript = script;
  }
  ReorderRuns(runs);

  const HbBuffer buffer(hb_buffer_create());
  std::int32_t pen = 0;
  // Sized after the loop above, because FaceFor may have added faces. The primary face always
  // counts, so even an empty text gets a line height.
  std::vector<bool> used(faces_.size(), false);
  used[0] = true;
  for (const Run& run : runs) {
    hb_buffer_clear_contents(buffer.get());
    // HarfBuzz is given the whole text with the run's range, so it sees the context on both sides
    // and its cluster numbers count from the start of the text.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(run.start),
                        static_cast<int>(run.length));
    // Guessing fills in the language and whatever the run leaves open, so it must come before the
    // known script and direction are set.
    hb_buffer_guess_segment_properties(buffer.get());
    if (!Common(run.script)) hb_buffer_set_script(buffer.get(), run.script);
    hb_buffer_set_direction(buffer.get(), run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    Face& face = *faces_[static_cast<std::size_t>(run.face)];
    hb_shape(face.hb.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    for (unsigned g = 0; g < count; ++g) {
      line.glyphs.push_back({run.face, infos[g].codepoint, pen + positions[g].x_offset,
                             positions[g].y_offset, infos[g].cluster});
      pen += positions[g].x_advance;
    }
    used[static_cast<std::size_t>(run.face)] = true;
  }
  line.advance = pen;
  for (std::size_t f = 0; f < faces_.size() && f < used.size(); ++f) {
    if (!used[f]) continue;
    const FT_Size_Metrics& metrics = faces_[f]->ft->size->metrics;
    // Metrics are in 1/64 pixel and are rounded up so that nothing is cut off: an ascender of 1153
    // gives 19. FreeType's descender is negative below the baseline, hence the sign change.
    line.ascent = std::max(line.ascent, static_cast<int>((metrics.ascender + 63) / 64));
    line.descent = std::max(line.descent, static_cast<int>((-metrics.descender + 63) / 64));
  }
  return line;
}

std::string Typesetter::Shorten(std::string_view utf8, int maxWidth) {
  if (Shape(utf8).Width() <= maxWidth) return std::string(utf8);
  const std::u32string text = DecodeUtf8(utf8);
  // Cut only between clusters of a base and its marks.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 0 || !Joins(text[i])) starts.push_back(i);
  }
  // Builds the text with `keep` clusters, the odd one going to the head: 3 of "abcdefg" give
  // "ab…g".
  const auto kept = [&](std::size_t keep) {
    const std::size_t head = (keep + 1) / 2, tail = keep / 2;
    const std::size_t headEnd = head < starts.size() ? starts[head] : text.size();
    const std::size_t tailStart = tail == 0 ? text.size() : starts[starts.size() - tail];
    std::u32string shortened = text.substr(0, headEnd);
    shortened += kEllipsis;
    shortened += text.substr(tailStart);
    return EncodeUtf8(shortened);
  };
  // The most clusters kept that still fit; the width grows with what is kept.
  std::size_t low = 0, high = starts.size() - 1;
  // Tested first because the search takes for granted that keeping nothing fits. It also returns
  // for an empty text with a negative width, where `high` has wrapped around.
  if (Shape(kept(0)).Width() > maxWidth) return {};
  while (low < high) {
    // Rounding up makes `low` advance when only two candidates remain; rounding down would loop
    // forever.
    const std::size_t middle = (low + high + 1) / 2;
    if (Shape(kept(middle)).Width() <= maxWidth)
      low = middle;
    else
      high = middle - 1;
  }
  return kept(low);
}

const Typesetter::Bitmap& Typesetter::GlyphBitmap(int face, std::uint32_t id, int subpixel) {
  const auto key = std::make_tuple(face, id, subpixel);
  if (const auto found = bitmaps_.find(key); found != bitmaps_.end()) return found->second;
  // The entry is made before loading, so a glyph that fails stays cached as an empty bitmap, draws
  // nothing and is not tried again.
  Bitmap& bitmap = bitmaps_[key];
  FT_Face ft = faces_[static_cast<std::size_t>(face)]->ft.get();
  // Unhinted outlines, so that the drawing follows HarfBuzz's positions.
  if (FT_Load_Glyph(ft, id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return bitmap;
  if (ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Quarter pixels in FreeType's 1/64 units: subpixel 0 to 3 moves the outline by 0, 16, 32 or
    // 48.
    FT_Outline_Translate(&ft->glyph->outline, subpixel * 16, 0);
  }
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return bitmap;
  const FT_Bitmap& source = ft->glyph->bitmap;
  if (source.pixel_mode != FT_PIXEL_MODE_GRAY) return bitmap;
  bitmap.left = ft->glyph->bitmap_left;
  bitmap.top = ft->glyph->bitmap_top;
  bitmap.width = static_cast<int>(source.width);
  bitmap.rows = static_cast<int>(source.rows);
  bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
  for (int y = 0; y < bitmap.rows; ++y) {
    // Source rows are `pitch` bytes apart, which can differ from the width; the cached copy is
    // packed.
    std::copy_n(source.buffer + static_cast<std::ptrdiff_t>(y) * source.pitch, bitmap.width,
                bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.width);
  }
  return bitmap;
}

void Typesetter::DrawRows(const ShapedLine& line, int left, int firstRow, int rows,
                          std::uint8_t* coverage, int width, std::ptrdiff_t stride, int ascent) {
  const int baseline = ascent >= 0 ? ascent : line.ascent;
  for (const PlacedGlyph& glyph : line.glyphs) {
    // Positions to a quarter pixel: the whole pixels shift the bitmap, the rest its outline.
    const std::int32_t x = glyph.x + 8;
    // Floor, not plain division, keeps positions left of the start right: -10 becomes -2, then
    // whole pixel -1 and subpixel 3.
    const int whole = static_cast<int>(std::floor(x / 64.0));
    // The 8 added above is half a quarter-pixel step, so this rounds to the nearest: 60 becomes
    // 68, which is whole pixel 1 and subpixel 0.
    const int subpixel = (x - whole * 64) / 16;
    const Bitmap& bitmap = GlyphBitmap(glyph.face, glyph.id, subpixel);
    // Glyph y grows upwards but rows count downwards, so both offsets are subtracted.
    const int top = baseline - static_cast<int>(std::lround(glyph.y / 64.0)) - bitmap.top;
    const int x0 = left + whole + bitmap.left;
    // Rows above the requested band are skipped and the loop ends below it, so a line can be drawn
    // band by band with the same result.
    for (int y = std::max(0, firstRow - top); y < bitmap.rows; ++y) {
      const int row = top + y - firstRow;
      if (row >= rows) break;
      std::uint8_t* out = coverage + row * stride;
      const std::uint8_t* in = bitmap.pixels.data() + static_cast<std::ptrdiff_t>(y) * bitmap.width;
      for (int i = std::max(0, -x0); i < bitmap.width && x0 + i < width; ++i) {
        // Union of coverages, so that touching edges of joined letters leave no seam.
        const int a = out[x0 + i], b = in[i];
        // The result stays within 0 to 255: 128 over 128 gives 256 - 64 = 192, and full coverage
        // stays at 255.
        out[x0 + i] = static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
      }
    }
  }
}

}  // namespace jx::text
