// Captures made by a real browser (tests/join/stitching/capture.mjs) of pages with sticky and
// fixed bars, shadows, scrollbars, repeated message headers, a sticky sidebar and pictures that
// fade in. The scroll position of every capture is known, so each stitched seam can be checked
// exactly: the second capture must go on at the very page row after the last one the first
// keeps, and no row kept from the middle of a run may lie under a bar or its shadow. Where all
// seams stitch and the page was also captured whole, the result is that capture, row for row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ScrolledPage.h"
#include "TempDir.h"
#include "join/stitching/StitchAnalysis.h"
#include "join/stitching/StitchCrops.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

using test::Image;

// JX_STITCH_CAPTURES names another set made by the same script (CAPTURE_OUT), to try the
// analysis on; its outcomes need not be the table's, its seams are checked the same way.
const std::string kCaptures = std::getenv("JX_STITCH_CAPTURES")
                                  ? std::string(std::getenv("JX_STITCH_CAPTURES")) + "/"
                                  : std::string(JX_SOURCE_DIR) + "/tests/join/stitching/captures/";

// Rows on either side of a seam, and how far their bytes may be from the page's there.
constexpr std::int32_t kSeamReach = 24;
constexpr int kFaintShade = 6;

struct Sequence {
  std::string name;
  std::string page;
  std::vector<std::string> files;
  std::vector<std::int32_t> positions;
  std::int32_t barsTop = 0;     // rows at the top that a bar or its shadow covers
  std::int32_t barsBottom = 0;  // the same at the bottom
  std::int32_t scrollbar = 0;   // columns at the right that a scrollbar takes
};

std::map<std::string, Sequence> ReadSequences() {
  std::map<std::string, Sequence> out;
  std::ifstream list(kCaptures + "sequences.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    Sequence s;
    std::string prefix;
    in >> s.name >> s.page >> prefix;
    if (prefix == "-") prefix.clear();
    for (std::int32_t y = 0; in >> y;) {
      s.positions.push_back(y);
      s.files.push_back(kCaptures + s.page + "/" + prefix + "y" + std::to_string(y) + ".png");
    }
    std::ifstream page(kCaptures + s.page + "/page.txt");
    std::string key;
    while (page >> key) {
      if (key == "bars") page >> s.barsTop >> s.barsBottom;
      if (key == "scrollbar") page >> s.scrollbar;
    }
    out[s.name] = s;
  }
  return out;
}

// One letter per pair: Stitched, No overlap, Ambiguous, Fixed side (a sidebar).
char Letter(StitchOutcome outcome) {
  switch (outcome) {
    case StitchOutcome::kStitched:
      return 'S';
    case StitchOutcome::kNoOverlap:
      return 'N';
    case StitchOutcome::kAmbiguous:
      return 'A';
    case StitchOutcome::kFixedSide:
      return 'F';
    case StitchOutcome::kNothingScrolled:
      return '0';
    default:
      return '?';
  }
}

struct CaptureCase {
  const char* name;
  const char* outcomes;  // one letter per pair, as Letter gives
};
void PrintTo(const CaptureCase& c, std::ostream* os) {
  *os << c.name;
}

// Each sequence as captured, and turned on its side (rows become columns), which the analysis
// reads by columns.
class StitchCaptures : public ::testing::TestWithParam<std::tuple<CaptureCase, bool>> {};

TEST_P(StitchCaptures, NeverLoseARowOfThePage) {
  const auto& [c, sideways] = GetParam();
  static const std::map<std::string, Sequence> sequences = ReadSequences();
  ASSERT_TRUE(sequences.count(c.name)) << "no captures for " << c.name;
  const Sequence& s = sequences.at(c.name);
  test::TempDir dir;
  std::vector<OpenRowsFunction> openers;
  std::vector<Image> shots;  // upright: the page runs down its rows
  std::vector<PlannedRect> sizes;
  for (const std::string& captured : s.files) {
    shots.push_back(Image::FromBitmap(*platform::LoadPicture(captured)));
    std::string file = captured;
    if (sideways) {
      file = dir.file("shot" + std::to_string(shots.size()) + ".png");
      platform::WritePng(*shots.back().Transposed().ToBitmap(), file);
    }
    openers.push_back([file] { return platform::Open(file); });
    sizes.push_back(sideways ? PlannedRect{0, 0, shots.back().height, shots.back().width}
                             : PlannedRect{0, 0, shots.back().width, shots.back().height});
  }
  StitchAnalysis analysis = AnalyseStitching(openers, !sideways);
  std::vector<PlannedRect> crops = StitchCrops(sizes, analysis.pairs, !sideways);
  if (sideways) {
    for (PlannedRect& crop : crops) crop = {crop.y, crop.x, crop.height, crop.width};
  }
  std::string outcomes;
  for (const StitchPair& pair : analysis.pairs) outcomes += Letter(pair.outcome);
  EXPECT_EQ(outcomes, c.outcomes);

  const std::int32_t view = shots[0].height;
  for (std::size_t i = 0; i + 1 < shots.size(); ++i) {
    if (!analysis.pairs[i].Stitched()) continue;
    SCOPED_TRACE("pair " + std::to_string(i));
    // The page row after the last one the first keeps is the first the second keeps.
    EXPECT_EQ(s.positions[i] + crops[i].y + crops[i].height, s.positions[i + 1] + crops[i + 1].y);
    // Where the pictures meet, both show the page itself, not a bar or its shadow.
    EXPECT_LE(crops[i].y + crops[i].height, view - s.barsBottom);
    EXPECT_GE(crops[i + 1].y, s.barsTop);
  }

  if (outcomes.find_first_not_of('S') != std::string::npos) return;
  std::ifstream truthFile(kCaptures + s.page + "/truth.png");
  if (!truthFile) return;
  const Image truth = Image::FromBitmap(*platform::LoadPicture(kCaptures + s.page + "/truth.png"));
  Image out;
  std::vector<std::int32_t> seams;  // the first row of each kept part after the first
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Image kept = shots[i].Rows(crops[i].y, crops[i].height);
    if (i > 0) seams.push_back(out.height);
    out = i == 0 ? kept : out.Above(kept);
  }
  ASSERT_EQ(out.width, truth.width);
  ASSERT_EQ(out.height, truth.height);
  // The scrollbar is left out: each kept part keeps its own. Next to a seam a row may still be
  // touched by a shadow's faint end, too faint to tell from the page (the analysis meets in the
  // middle of the overlap for that reason); everywhere else the rows are the page's own.
  for (std::int32_t y = 0; y < out.height; ++y) {
    const bool nearSeam = std::any_of(seams.begin(), seams.end(), [&](std::int32_t seam) {
      return std::abs(y - seam) <= kSeamReach;
    });
    int worst = 0;
    for (std::int32_t x = 0; x < out.width - s.scrollbar; ++x) {
      for (int k = 0; k < 3; ++k) {
        worst = std::max(worst, std::abs(out.Pixel(x, y)[k] - truth.Pixel(x, y)[k]));
      }
    }
    ASSERT_LE(worst, nearSeam ? kFaintShade : 0) << "row " << y << " of " << out.height;
  }
}

// What each pair comes to. Where the rows two captures share lie under the bars' shadows but
// for a few (16 to 24 rows of page under shadows of 14 and 16), or nothing of the page stays
// the same (an animation, pictures fading in), the pair is joined as it is: "no overlap found".
// A sidebar that stays in place is never stitched; its last pair, where the sidebar scrolls
// away with the end of its column, does not match either.
const CaptureCase kCases[] = {
    {"doc-shared16", "SNNSS"},          {"doc-shared24", "SSSSS"},
    {"doc-shared40", "SSSSS"},          {"doc-shared64", "SSSSS"},
    {"doc-step300", "SSSSSS"},          {"docShadow-shared20", "NNNNS"},
    {"docShadow-shared32", "SSSSS"},    {"docShadow-shared56", "SSSSS"},
    {"docScrollbar-shared16", "NNNSS"}, {"docScrollbar-shared28", "SSSSS"},
    {"docScrollbar-shared48", "SSSSS"}, {"docScrollbar-step300", "SSSSSS"},
    {"chat-shared16", "NNNS"},          {"chat-shared20", "NNNS"},
    {"chat-shared24", "NNNS"},          {"chat-shared32", "SSSS"},
    {"chat-shared48", "SSSSS"},         {"chat-shared56", "SSSSS"},
    {"chat-shared64", "SSSSS"},         {"chat-step250", "SSSSSS"},
    {"chatScrollbar-shared24", "NNNS"}, {"chatScrollbar-shared56", "SSSSS"},
    {"sidebar-shared24", "FFFN"},       {"sidebar-step200", "FFFFFFFN"},
    {"sidebar-step330", "FFFFN"},       {"fade-shared32", "NNNNN"},
    {"animated-shared48", "NNNNN"},     {"animated-step200", "SNSNSNNNN"},
};

INSTANTIATE_TEST_SUITE_P(Stitch, StitchCaptures,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& test) {
                           std::string name = std::get<0>(test.param).name;
                           std::erase(name, '-');
                           return name + (std::get<1>(test.param) ? "Sideways" : "");
                         });

}  // namespace
}  // namespace jx
