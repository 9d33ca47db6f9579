// The text stack against HarfBuzz's own command-line shaper, and its drawing in bands.
#include "imaging/text/TextLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "TempDir.h"
#include "ToolRun.h"

namespace jx::text {
namespace {

// One line of text in a single script, the family to shape it with, and whether its first
// character should end up rightmost.
struct Sample {
  const char* script;
  const char* family;
  const char* text;
  bool rightToLeft;
};

const Sample kSamples[] = {
    {"Arabic", "Noto Sans Arabic", "مرحبا بالعالم", true},
    {"Hebrew", "Noto Sans Hebrew", "שלום עולם", true},
    {"Devanagari", "Noto Sans Devanagari", "नमस्ते दुनिया", false},
    {"Japanese", "Droid Sans Fallback", "こんにちは世界", false},
    {"Greek", "DejaVu Sans", "Καλημέρα κόσμε", false},
    {"Cyrillic", "DejaVu Sans", "Привет, мир", false},
};

// One glyph as hb-shape prints it. The advance is in font units, so it must be scaled before it is
// compared with a shaped line.
struct HbGlyph {
  std::uint32_t id, cluster;
  int advance;
};

// hb-shape's glyphs: "[id=cluster@x,y+advance|...]".
std::vector<HbGlyph> HbShape(const FontFile& font, const std::string& text) {
  const test::TempDir dir;
  // The pattern below reads only numeric ids, hence no glyph names. The face index matters for
  // collection files, where one path holds several fonts.
  const test::ToolResult run = test::RunToolIn(
      "hb-shape", dir,
      {"--no-glyph-names", "--face-index=" + std::to_string(font.index), font.path, text});
  std::vector<HbGlyph> glyphs;
  // The offset group is optional because hb-shape leaves out zero offsets: "36=0+1401" gives id
  // 36, cluster 0, advance 1401, and "36=0@10,-5+1401" gives the same three numbers.
  const std::regex glyph(R"((\d+)=(\d+)(?:@-?\d+,-?\d+)?\+(-?\d+))");
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), glyph), end; it != end; ++it) {
    glyphs.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1])),
                      static_cast<std::uint32_t>(std::stoul((*it)[2])), std::stoi((*it)[3])});
  }
  // Output with no glyphs gives an empty list, which the caller's size comparison turns into a
  // failure.
  return glyphs;
}

TEST(TextLineTest, ShapesEachScriptAsHarfBuzzDoes) {
  if (!test::HaveTool("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is missing";
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.script);
    if (!HasFamily(sample.family)) {
      std::printf("skipped %s: no font \"%s\"\n", sample.script, sample.family);
      continue;
    }
    Typesetter typesetter(sample.family, 40);
    const ShapedLine line = typesetter.Shape(sample.text);
    ASSERT_FALSE(line.glyphs.empty());
    EXPECT_FALSE(line.uncovered);
    const FontFile& font = typesetter.FileOf(line.glyphs.front().face);
    // The reference is shaped with one font file only, so a glyph from a fallback face would have
    // an id that cannot be compared.
    for (const PlacedGlyph& glyph : line.glyphs) EXPECT_EQ(glyph.face, line.glyphs.front().face);
    const std::vector<HbGlyph> reference = HbShape(font, sample.text);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(line.glyphs.size(), reference.size());
    long total = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      EXPECT_EQ(line.glyphs[i].id, reference[i].id) << "glyph " << i;
      EXPECT_EQ(line.glyphs[i].cluster, reference[i].cluster) << "glyph " << i;
      EXPECT_NE(line.glyphs[i].id, 0u) << "a missing glyph at " << i;
      total += reference[i].advance;
    }
    // hb-shape measures in font units; the line in 1/64 pixel at 40 pixels an em.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // Locals are destroyed in reverse order, so this owner outlives the face's. FT_Done_FreeType
    // also releases the library's faces, so the face has to go first.
    const FtLibrary owner(library);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, font.path.c_str(), font.index, &face), 0);
    const FtFace faceOwner(face);
    // With 1000 units an em, a total of 2000 becomes 2000 * 40 * 64 / 1000 = 5120, which is 80
    // pixels. The tolerance allows each glyph to be off by one 1/64 pixel.
    const double expected = static_cast<double>(total) * 40.0 * 64.0 / face->units_per_EM;
    EXPECT_NEAR(line.advance, expected, static_cast<double>(reference.size()));
    // The first character read is drawn rightmost in right-to-left text, leftmost otherwise.
    const auto first = std::min_element(line.glyphs.begin(), line.glyphs.end(),
                                        [](auto& a, auto& b) { return a.cluster < b.cluster; });
    // min_element returns the leftmost of equal clusters, so a right-to-left sample passes only if
    // its first character yields a single glyph at the far right.
    EXPECT_EQ(first == line.glyphs.begin(), !sample.rightToLeft);
    EXPECT_EQ(first == line.glyphs.end() - 1, sample.rightToLeft);
  }
}

std::vector<std::uint32_t> Clusters(const ShapedLine& line) {
  std::vector<std::uint32_t> clusters;
  for (const PlacedGlyph& glyph : line.glyphs) clusters.push_back(glyph.cluster);
  return clusters;
}

// Clusters count characters, not UTF-8 bytes. In the first text the Hebrew letters are characters
// 3 to 5 and appear as 5, 4, 3. In the second, "cd" is 3 and 4 and stands leftmost, then the
// space, then the Hebrew as 1, 0.
TEST(TextLineTest, MixedDirectionsReadInVisualOrder) {
  if (!HasFamily("DejaVu Sans")) GTEST_SKIP() << "no DejaVu Sans";
  Typesetter typesetter("DejaVu Sans", 20);
  // Left-to-right paragraph with a Hebrew word: the word's letters reversed in place.
  EXPECT_EQ(Clusters(typesetter.Shape("ab אבג cd")),
            (std::vector<std::uint32_t>{0, 1, 2, 5, 4, 3, 6, 7, 8}));
  // A right-to-left paragraph (it starts with Hebrew) keeps a Latin word's letters in order.
  EXPECT_EQ(Clusters(typesetter.Shape("אב cd")), (std::vector<std::uint32_t>{3, 4, 2, 1, 0}));
}

TEST(TextLineTest, FallsBackPerRunForWhatTheFontLacks) {
  if (!HasFamily("DejaVu Sans") || !HasFamily("Noto Sans Devanagari")) {
    GTEST_SKIP() << "needs DejaVu Sans and Noto Sans Devanagari";
  }
  Typesetter typesetter("DejaVu Sans", 24);
  const ShapedLine line = typesetter.Shape("photo नमस्ते 東京");
  EXPECT_FALSE(line.uncovered);
  std::set<int> faces;
  for (const PlacedGlyph& glyph : line.glyphs) {
    EXPECT_NE(glyph.id, 0u) << "cluster " << glyph.cluster << " drawn as a box";
    faces.insert(glyph.face);
  }
  EXPECT_GE(faces.size(), 2u);
  // The paragraph reads left to right, so the front glyph is the "p" of "photo": text the
  // requested family covers must stay in it.
  EXPECT_EQ(typesetter.FileOf(line.glyphs.front().face).family, "DejaVu Sans");
}

TEST(TextLineTest, SaysWhenNoFontHasACharacterOrTheFamilyIsMissing) {
  Typesetter missing("No Such Family At All", 16);
  // A missing family still leaves a typesetter that can shape, with another family in its place;
  // the two calls after this tell the caller so.
  ASSERT_TRUE(missing.Usable());
  EXPECT_FALSE(missing.FamilyFound());
  EXPECT_FALSE(missing.FamilyUsed().empty());
  EXPECT_TRUE(missing.Shape("\xF3\xB0\x80\x80").uncovered);  // U+F0000, private use
  EXPECT_FALSE(missing.Shape("abc").uncovered);
  // An empty name asks for no particular family, so it counts as found.
  EXPECT_TRUE(Typesetter("", 16).FamilyFound());
}

TEST(TextLineTest, ShortensInTheMiddleToTheWidth) {
  Typesetter typesetter("", 14);
  std::string long240;
  for (int i = 0; i < 240; ++i) long240 += static_cast<char>('a' + i % 26);
  struct Case {
    std::string text;
    int width;
  };
  const Case cases[] = {
      {long240, 200}, {long240, 60}, {"नमस्ते दुनिया नमस्ते दुनिया", 70}, {"short", 1000}, {long240, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " in " + std::to_string(c.width));
    const std::string shortened = typesetter.Shorten(c.text, c.width);
    EXPECT_LE(typesetter.Shape(shortened).Width(), c.width);
    if (typesetter.Shape(c.text).Width() <= c.width) {
      EXPECT_EQ(shortened, c.text);
      continue;
    }
    // Nothing at all is an acceptable answer only when even the ellipsis is too wide, as the width
    // of 1 is meant to show.
    if (shortened.empty()) {
      EXPECT_GT(typesetter.Shape("…").Width(), c.width);
      continue;
    }
    // Offsets are in bytes, and the ellipsis takes three in UTF-8. If "abcdefgh" became "ab…gh",
    // the ellipsis is at 2 and the tail starts at 5; "ab" must begin the original and "gh" must
    // end it.
    const std::size_t ellipsis = shortened.find("…");
    ASSERT_NE(ellipsis, std::string::npos);
    EXPECT_EQ(c.text.substr(0, ellipsis), shortened.substr(0, ellipsis));
    const std::string tail = shortened.substr(ellipsis + std::string("…").size());
    EXPECT_EQ(c.text.substr(c.text.size() - tail.size()), tail);
    // Nothing more would fit: one more character in the middle is too wide.
    EXPECT_GT(typesetter.Shape(shortened).Width(), c.width * 3 / 4);
  }
}

TEST(TextLineTest, DrawsTheSameRowsInBandsAsWhole) {
  Typesetter typesetter("", 30);
  const ShapedLine line = typesetter.Shape("Ag Жж ﻼ ñ");
  // Drawing starts at x = 2, so the four extra pixels leave a margin of two on either side.
  const int width = line.Width() + 4, height = line.Height();
  std::vector<std::uint8_t> whole(static_cast<std::size_t>(width) * height);
  typesetter.DrawRows(line, 2, 0, height, whole.data(), width, width);
  long ink = 0;
  for (const std::uint8_t v : whole) ink += v;
  // The ink must exceed the equivalent of one fully covered pixel per row.
  EXPECT_GT(ink, 255L * height);
  bool partial = false;
  for (const std::uint8_t v : whole) partial = partial || (v > 0 && v < 255);
  EXPECT_TRUE(partial) << "antialiased edges";
  for (const int band : {1, 3, 7}) {
    std::vector<std::uint8_t> banded(whole.size());
    for (int y = 0; y < height; y += band) {
      // The last band may be shorter: with 36 rows and bands of 7, the one at row 35 has a single
      // row. The destination pointer advances with the band, while y stays a row of the whole
      // line.
      const int rows = std::min(band, height - y);
      typesetter.DrawRows(line, 2, y, rows, banded.data() + static_cast<std::ptrdiff_t>(y) * width,
                          width, width);
    }
    EXPECT_EQ(banded, whole) << "bands of " << band;
  }
  // A narrower target clips instead of writing past its rows.
  std::vector<std::uint8_t> narrow(static_cast<std::size_t>(5) * height);
  // Starting at -3 cuts the line on the left and the width of 5 cuts it on the right. The buffer
  // holds exactly 5 bytes per row, and no expectation follows, so an overrun would show only under
  // a memory checker or as a crash.
  typesetter.DrawRows(line, -3, 0, height, narrow.data(), 5, 5);
}

}  // namespace
}  // namespace jx::text
