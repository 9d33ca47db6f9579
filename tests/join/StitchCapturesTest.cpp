// Captures made by a real browser (tests/join/stitching/capture.mjs) of pages with sticky and
// fixed bars, shadows, scrollbars, repeated message headers, a sticky sidebar and pictures that
// fade in. The scroll position of every capture is known, so each stitched seam can be checked
// exactly: the second capture must go on at the very page row after the last one the first
// keeps, and no row kept from the middle of a run may lie under a bar or its shadow. Where all
// seams stitch and the page was also captured whole, the result is that capture, row for row.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "ScrolledPage.h"
#include "join/stitching/StitchAnalysis.h"
#include "join/stitching/StitchCrops.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureRows.h"

namespace jx {
namespace {

using test::Image;

const std::string kCaptures = std::string(JX_SOURCE_DIR) + "/tests/join/stitching/captures/";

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

class StitchCaptures : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(StitchCaptures, NeverLoseARowOfThePage) {
  const CaptureCase& c = GetParam();
  static const std::map<std::string, Sequence> sequences = ReadSequences();
  ASSERT_TRUE(sequences.count(c.name)) << "no captures for " << c.name;
  const Sequence& s = sequences.at(c.name);
  std::vector<OpenRowsFunction> openers;
  std::vector<Image> shots;
  std::vector<PlannedRect> sizes;
  for (const std::string& file : s.files) {
    openers.push_back([file] { return platform::OpenPictureRows(file); });
    shots.push_back(Image::FromBitmap(*platform::LoadPicture(file)));
    sizes.push_back({0, 0, shots.back().width, shots.back().height});
  }
  StitchAnalysis analysis = AnalyseStitching(openers, true);
  const std::vector<PlannedRect> crops = StitchCrops(sizes, analysis.pairs, true);
  std::string outcomes;
  for (const StitchPair& pair : analysis.pairs) outcomes += Letter(pair.outcome);
  EXPECT_EQ(outcomes, c.outcomes);

  const std::int32_t view = shots[0].height;
  {  // DIAG
    std::ostringstream d;
    d << "DIAG " << c.name << " " << outcomes << " :";
    for (std::size_t i = 0; i + 1 < shots.size(); ++i) {
      const StitchPair& p = analysis.pairs[i];
      d << " [" << (s.positions[i + 1] - s.positions[i]);
      if (p.Stitched()) d << "->" << (view - p.header - p.overlap - p.footer) << " h" << p.header << " o" << p.overlap << " f" << p.footer;
      d << "]";
    }
    std::cout << d.str() << std::endl;
  }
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
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Image kept = shots[i].Rows(crops[i].y, crops[i].height);
    out = i == 0 ? kept : out.Above(kept);
  }
  ASSERT_EQ(out.width, truth.width);
  ASSERT_EQ(out.height, truth.height);
  // The scrollbar is left out: each kept part keeps its own.
  for (std::int32_t y = 0; y < out.height; ++y) {
    ASSERT_TRUE(std::equal(out.Pixel(0, y), out.Pixel(out.width - s.scrollbar, y),
                           truth.Pixel(0, y)))
        << "row " << y << " of " << out.height;
  }
}

INSTANTIATE_TEST_SUITE_P(Stitch, StitchCaptures,
                         ::testing::Values(CaptureCase{"doc-shared16", ""},
                                           CaptureCase{"doc-shared24", ""},
                                           CaptureCase{"doc-shared40", ""},
                                           CaptureCase{"doc-shared64", ""},
                                           CaptureCase{"doc-step300", ""},
                                           CaptureCase{"docShadow-shared20", ""},
                                           CaptureCase{"docShadow-shared32", ""},
                                           CaptureCase{"docShadow-shared56", ""},
                                           CaptureCase{"docScrollbar-shared16", ""},
                                           CaptureCase{"docScrollbar-shared28", ""},
                                           CaptureCase{"docScrollbar-shared48", ""},
                                           CaptureCase{"docScrollbar-step300", ""},
                                           CaptureCase{"chat-shared16", ""},
                                           CaptureCase{"chat-shared20", ""},
                                           CaptureCase{"chat-shared24", ""},
                                           CaptureCase{"chat-shared32", ""},
                                           CaptureCase{"chat-shared48", ""},
                                           CaptureCase{"chat-shared56", ""},
                                           CaptureCase{"chat-shared64", ""},
                                           CaptureCase{"chat-step250", ""},
                                           CaptureCase{"chatScrollbar-shared24", ""},
                                           CaptureCase{"chatScrollbar-shared56", ""},
                                           CaptureCase{"sidebar-shared24", ""},
                                           CaptureCase{"sidebar-step200", ""},
                                           CaptureCase{"sidebar-step330", ""},
                                           CaptureCase{"fade-shared32", ""},
                                           CaptureCase{"animated-shared48", ""},
                                           CaptureCase{"animated-step200", ""}),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace jx
