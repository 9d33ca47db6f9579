// juxtaplex-join --stitch on captures of a page drawn by the test, as a user runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ScrolledPage.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

using test::Image;

using Result = test::ToolResult;
using test::Slurp;

// Runs the tool with `cwd` as its working directory, so bare file names in `args` resolve there
// and joined.png lands where the tests read it.
Result RunTool(const test::TempDir& cwd, const std::vector<std::string>& args,
               const std::string& input = "") {
  return test::RunToolIn(JX_CLI_PATH, cwd, args, input);
}

// Each shot is 220 rows high, bars included, which leaves 220 - 36 - 24 = 160 rows of content. The
// last offset therefore ends exactly at the page's end (540 + 160 = 700), and the largest step,
// 120, still leaves neighbours 40 rows in common.
test::Captures Page() {
  test::PageContent content;
  content.height = 700;
  content.blank = {{640, 60}};
  return test::Capture(test::DrawContent(content), test::DrawBar(content.width, 36, 3, 90),
                       test::DrawBar(content.width, 24, 4, 180), 220, {0, 110, 230, 350, 450, 540});
}

// Returns bare names in shot order; that order is the joining order, and the names reappear in the
// tool's messages.
std::vector<std::string> Save(const test::TempDir& dir, const std::vector<Image>& shots) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    names.push_back("shot" + std::to_string(i) + ".png");
    platform::WritePng(*shots[i].ToBitmap(), dir.file(names.back()));
  }
  return names;
}

TEST(JuxtaplexJoinStitch, GivesBackThePageDownOrSideways) {
  for (const bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "down" : "sideways");
    test::Captures page = Page();
    // Swapping rows and columns in both the shots and the expected page turns the same scroll into
    // a sideways one.
    if (!vertical) {
      page.page = page.page.Transposed();
      for (Image& shot : page.shots) shot = shot.Transposed();
    }
    test::TempDir dir;
    std::vector<std::string> args = Save(dir, page.shots);
    args.insert(args.begin(), {vertical ? "-v" : "-H", "--stitch", "-q"});
    const Result r = RunTool(dir, args);
    EXPECT_EQ(r.status, 0);
    // A pair left unstitched would be reported here even with -q.
    EXPECT_EQ(r.err, "");
    const Image out = Image::FromBitmap(*platform::LoadPicture(dir.file("joined.png")));
    ASSERT_EQ(out.width, page.page.width);
    ASSERT_EQ(out.height, page.page.height);
    EXPECT_TRUE(out.bgr == page.page.bgr);
  }
}

// Pairs that cannot be stitched are joined whole, a plain line says so, and the exit status
// stays 0.
TEST(JuxtaplexJoinStitch, SaysWhichPairsItJoinedAsTheyAre) {
  const test::Captures page = Page();
  test::TempDir dir;
  // Shot 1 shows content rows 110 to 269 and page.shots[3] starts at 350, so they share nothing.
  // The last picture is that same shot cut to 200 columns, so only its width rules it out.
  std::vector<Image> shots{page.shots[0], page.shots[1], page.shots[3],
                           page.shots[3].Transposed().Rows(0, 200).Transposed()};
  std::vector<std::string> args = Save(dir, shots);
  args.insert(args.begin(), {"-v", "--stitch", "-q"});
  const Result r = RunTool(dir, args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "juxtaplex-join: not stitched: shot1.png and shot2.png: no overlap found\n"
            "juxtaplex-join: not stitched: shot2.png and shot3.png: different widths\n");
  const auto out = platform::ProbePicture(dir.file("joined.png"));
  // The first pair stitched (110 rows scrolled), the others whole.
  EXPECT_EQ(out.height, 220 + 110 + 220 + 220);
}

}  // namespace
}  // namespace jx
