// juxtaplex-join --dry-run against the run itself: the files it announces are the files the run
// then writes, and it writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ColourProfiles.h"
#include "Python.h"
#include "ScrolledPage.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "imaging/cDIBSection.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

using Result = test::ToolResult;
using test::Slurp;

// The tool starts inside cwd, so tests pass bare file names and read paths in its output as
// relative to that directory.
Result RunTool(const test::TempDir& cwd, const std::vector<std::string>& args,
               const std::string& input = "") {
  return test::RunToolIn(JX_CLI_PATH, cwd, args, input);
}

// A 24-bit bitmap with a gradient, so lossy outputs still have something to hold.
void WriteBmp(const std::string& path, int w, int h) {
  // The ASSERTs below return from this helper alone, which is why it returns void. The calling
  // test is marked failed but carries on with its next statement.
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by the bitmap's own scan line length, because DIB rows are padded to a
    // multiple of four bytes. The 25 pixel wide b.bmp has 75 bytes of colour in a 76 byte row.
    std::uint8_t* row =
        dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
    // Here x counts bytes, not pixels, so the three channels of a pixel differ by 7 from one to
    // the next. The cast wraps the sum at 256.
    for (int x = 0; x < 3 * w; ++x) row[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
  }
  ASSERT_TRUE(dib.SavePicture(path));
}

// The bits per pixel a written file stores, read from its header: the bitmap's bit count, the
// PNG's depth times its channels, the GIF's colour table size; JPEG and WebP as probed.
int StoredBits(const std::string& path) {
  const std::string bytes = Slurp(path);
  // The cast keeps bytes above 127 from turning negative, and at() throws on a file too short to
  // hold the header instead of reading past its end.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
  // This is the low byte of the bit count: a 14 byte file header, then 14 bytes into the info
  // header. The counts go up to 32, so one byte is enough.
  if (bytes.rfind("BM", 0) == 0) return at(28);
  // A PNG begins with a byte that is not a letter, so the name is looked for from index 1. The
  // length check covers the depth and colour type read at 24 and 25.
  if (bytes.size() > 26 && bytes.substr(1, 3) == "PNG") {
    // Indexed by the PNG colour type: grey 0, RGB 2, palette 3, grey with alpha 4, RGBA 6. Types 1
    // and 5 do not exist and hold 0. Depth 8 with type 6 gives 8 * 4 = 32 bits, with type 2 it
    // gives 24.
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return at(24) * kChannels[at(25)];
  }
  // The low three bits of the packed byte hold the table size as a power of two less one, so 7
  // means 256 colours and 8 bits.
  if (bytes.rfind("GIF", 0) == 0) return (at(10) & 7) + 1;
  return platform::ProbePicture(path).bitsPerPixel;
}

// A line break at the end of the text adds no empty last line, so the size of the result is the
// number of lines printed. Empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // options and files
  // Only pictures that end up in an output count. The case with an unreadable and a missing file
  // names four inputs and expects 2.
  int pictures;                   // placed in all the files
};

// GoogleTest builds a new fixture for every TEST_F, so each test gets its own directory with these
// inputs and cannot see files left by another test.
class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBmp(dir_.file("a.bmp"), 40, 30);
    WriteBmp(dir_.file("b.bmp"), 25, 50);
    WriteBmp(dir_.file("c.bmp"), 33, 17);
    // Two of these beside a.bmp make 9000 + 40 + 9000 = 18040 columns, the length that the case
    // about the format limit relies on.
    WriteBmp(dir_.file("wide.bmp"), 9000, 2);
    // The file carries a bitmap's two signature bytes, so it is what follows them that makes it
    // unreadable.
    std::ofstream(dir_.file("broken.bmp")) << "BM not a picture";
    // Captures of a scrolled page with a sticky header and footer.
    test::PageContent content;
    content.height = 700;
    // The cases index these captures from 0 to 4, so the list of offsets must keep giving at least
    // five. Leaving out number 2 goes from offset 110 straight to 350, a step of 240 against the
    // 220 passed here, while neighbours are 100 to 120 apart.
    const test::Captures page =
        test::Capture(test::DrawContent(content), test::DrawBar(content.width, 36, 3, 90),
                      test::DrawBar(content.width, 24, 4, 180), 220, {0, 110, 230, 350, 450});
    for (std::size_t i = 0; i < page.shots.size(); ++i) {
      // The bare name is kept for the tool's arguments, since the tool runs in the directory.
      // Writing the file from the test needs the full path.
      shots_.push_back("shot" + std::to_string(i) + ".png");
      platform::WritePng(*page.shots[i].ToBitmap(), dir_.file(shots_.back()));
    }
  }
  // Takes the options by value and appends the chosen captures in the order given, which is the
  // order they are joined in. The indexes are not checked, so they must be below the size of
  // shots_.
  std::vector<std::string> Shots(std::vector<std::string> options,
                                 const std::vector<std::size_t>& which) const {
    for (const std::size_t i : which) options.push_back(shots_[i]);
    return options;
  }
  test::TempDir dir_;
  std::vector<std::string> shots_;
};

// Each case goes through the tool twice with the same options and files, first as a dry run. Every
// announced line is then checked against the path the run printed at the same position and against
// the header of that file.
TEST_F(DryRunTest, AnnouncesTheFilesTheRunWrites) {
  const std::vector<std::string> abc{"a.bmp", "b.bmp", "c.bmp"};
  // The options arrive as a copy, so appending the three bitmaps leaves abc as it was for the next
  // case.
  auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), abc.begin(), abc.end());
    return options;
  };
  // No case states how many files it should produce. That number comes from the run itself, and
  // only the total of placed pictures is fixed here.
  const std::vector<Case> cases{
      {"horizontal bitmap", with({}), 3},
      {"vertical PNG at reduced size", with({"-v", "-r", "37", "-f", "png"}), 3},
      {"parts by size", with({"--max-size", "60", "--gap", "3", "-f", "png"}), 3},
      {"grid into JPEG",
       with({"--wrap", "2", "--gap", "3", "--margin", "4", "--align", "centre", "--fit", "largest",
             "-f", "jpg"}),
       3},
      {"vertical GIF by count", with({"-v", "--per-file", "2", "--fit", "20", "-f", "gif"}), 3},
      {"transparent PNG", with({"--background", "transparent", "--align", "end", "-f", "png"}), 3},
      {"transparent GIF", with({"--background", "transparent", "--gap", "3", "-v", "-f", "gif"}),
       3},
      {"transparent WebP", with({"--background", "#00000080", "--gap", "3", "-f", "webp"}), 3},
      {"format limit cuts parts", {"wide.bmp", "a.bmp", "wide.bmp"}, 3},
      {"unreadable item", {"a.bmp", "broken.bmp", "missing.bmp", "b.bmp"}, 2},
      {"stitched captures", Shots({"-v", "--stitch"}, {0, 1, 2, 3, 4}), 5},
      {"stitched with pairs joined as they are",
       Shots({"-v", "--stitch", "--gap", "5", "--max-size", "600", "-f", "jpg"}, {0, 1, 3, 4}), 4},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, which the shared assertions could not tell apart
    // otherwise.
    SCOPED_TRACE(c.name);
    // Both folders start empty for every case. Outputs left by an earlier case would spoil the
    // emptiness check on "dry" and could stand in for files this case failed to write.
    fs::remove_all(dir_.file("dry"));
    fs::remove_all(dir_.file("real"));
    // The folder has to exist even though nothing should land in it, because fs::is_empty throws
    // on a missing path.
    fs::create_directory(dir_.file("dry"));
    fs::create_directory(dir_.file("real"));
    std::vector<std::string> dryArgs{"--dry-run", "-o", "dry"};
    dryArgs.insert(dryArgs.end(), c.args.begin(), c.args.end());
    const Result dry = RunTool(dir_, dryArgs);
    EXPECT_TRUE(fs::is_empty(dir_.file("dry")));

    // With -q the standard output is read as one path per line followed by "Done.", which is the
    // form the comparison below takes apart.
    std::vector<std::string> realArgs{"-q", "-o", "real"};
    realArgs.insert(realArgs.end(), c.args.begin(), c.args.end());
    const Result real = RunTool(dir_, realArgs);
    // The statuses are compared with each other, not with 0, since a case with an unreadable input
    // may report failure in both runs.
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.err, real.err);  // the same reports, word for word

    // "dry/NAME WxH BITS COUNT" for every file the run wrote, in order.
    std::vector<std::string> written = Lines(real.out);
    // This has to stop the test, because back() and pop_back() are undefined on an empty vector.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), "Done.");
    written.pop_back();
    const std::vector<std::string> announced = Lines(dry.out);
    // The loop indexes announced by positions in written, so a difference in length must end the
    // test here.
    ASSERT_EQ(announced.size(), written.size()) << dry.out;
    int pictures = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
      std::istringstream line(announced[i]);
      std::string name, size;
      int bits = 0, count = 0;
      // Fields are split at white space, which works because the output names of these cases
      // contain none. A line that breaks off early leaves zeros and fails the comparisons.
      line >> name >> size >> bits >> count;
      // Drops the four characters of "dry/", so "dry/joined-1.png" becomes "real/joined-1.png".
      // Comparing by index also checks the order of the files.
      EXPECT_EQ("real/" + name.substr(4), written[i]);
      const auto info = platform::ProbePicture(dir_.file(written[i]));
      EXPECT_EQ(size, std::to_string(info.width) + "x" + std::to_string(info.height));
      EXPECT_EQ(bits, StoredBits(dir_.file(written[i])));
      pictures += count;
    }
    // Summed over all files, so a picture dropped between two parts or counted twice shows up even
    // when names and sizes agree.
    EXPECT_EQ(pictures, c.pictures);
  }
}

TEST_F(DryRunTest, JsonHoldsEveryPictureAndAnyPath) {
  // A name with a quote, a backslash, a line break and a byte that is not UTF-8.
  const std::string odd = "o\"d\\d\n\xff.bmp";
  // A copy of the 40x30 bitmap, so the size expected for this name in the plan is known.
  fs::copy_file(dir_.file("a.bmp"), dir_.file(odd));
  // Side by side the readable pictures would be 40 + 25 = 65 wide, over the limit of 50, so each
  // gets a file of its own. The second is 50 high, which is just within the limit.
  const Result r = RunTool(
      dir_, {"--dry-run=json", "--max-size", "50", "-f", "png", odd, "broken.bmp", "b.bmp"});
  // The unreadable input sets the status to 1, yet the plan is still printed for the other two.
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir_.file("joined-1.png")));
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(dir_.file("plan.json")) << r.out;
  // Python's own JSON reader judges the output, so bad escaping fails to parse. x, width and crop
  // are fetched with get because an entry may lack them, while path and part must be present for
  // every picture.
  const std::string check =
      "import json,sys; p=json.load(open(sys.argv[1])); "
      "print([(f['name'],f['width'],f['height'],f['bitsPerPixel'],f['pictures']) for f in "
      "p['files']]); "
      "print([(q['path'],q['part'],q.get('x'),q.get('width'),q.get('crop')) for q in "
      "p['pictures']]); print(p['pictures'][1]['reason'])";
  // Tuples are printed in Python's repr form, which escapes the line break in the odd name and so
  // keeps each list on one line.
  const std::vector<std::string> lines = Lines(test::RunPython(check, dir_.file("plan.json")));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "[('./joined-1.png', 40, 30, 24, 1), ('./joined-2.png', 25, 50, 24, 1)]");
  // JSON text has to be valid UTF-8, so the byte ff comes back as the replacement character, ef bf
  // bd. The doubled backslash and the \n are repr's escapes. The unreadable picture keeps its
  // place in the list with no part.
  EXPECT_EQ(
      lines[1],
      "[('o\"d\\\\d\\n\xef\xbf\xbd.bmp', 0, 0, 40, {'x': 0, 'y': 0, 'width': 40, 'height': 30}), "
      "('broken.bmp', None, None, None, None), "
      "('b.bmp', 1, 0, 25, {'x': 0, 'y': 0, 'width': 25, 'height': 50})]");
  EXPECT_NE(lines[2].find("broken.bmp"), std::string::npos);

  // An unknown form of the plan is a usage error, status 2, as distinct from the 1 given for an
  // unreadable picture.
  EXPECT_EQ(RunTool(dir_, {"--dry-run=yaml", "a.bmp"}).status, 2);
}

// The plan names each file's colours and each picture's profile; a profile that cannot be used
// is a plain line, not a failure; a choice the option does not know is refused.
TEST_F(DryRunTest, JsonNamesTheColoursOfFilesAndPictures) {
  // A PNG with an iCCP chunk after its header.
  auto tagged = [&](const std::string& name, const std::vector<std::uint8_t>& profile) {
    // Reads plain.png anew on each call, so that file must be written before the first use of this
    // lambda.
    std::ifstream in(dir_.file("plain.png"), std::ios::binary);
    const std::vector<std::uint8_t> png = test::PngWithProfile(
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {}), profile);
    std::ofstream(dir_.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  };
  // Loaded and written again as PNG, because the profile is inserted into PNG data.
  platform::WritePng(*platform::LoadPicture(dir_.file("a.bmp")), dir_.file("plain.png"));
  tagged("camera.png", test::AdobeRgbProfile());
  // 300 equal bytes do not form a profile, so this picture is treated as sRGB and reported, while
  // the run still ends with 0.
  tagged("garbage.png", std::vector<std::uint8_t>(300, 0x5A));
  // The script prints comparisons instead of profile names, so the expected text does not depend
  // on how a profile describes itself. The file's colours are compared with pictures[1], which
  // makes camera.png's second place in the arguments matter.
  const std::string check =
      "import json,sys; p=json.load(open(sys.argv[1])); "
      "print([(f['colourSpace'] == p['pictures'][1]['profile'], f['profileEmbedded']) for f in "
      "p['files']]); "
      "print([(q['profile'] != 'sRGB', q['converted'], 'profileProblem' in q) for q in "
      "p['pictures']])";
  // The PNG takes on the camera's colours and embeds the profile, so the two other pictures are
  // converted and the camera's is not. The GIF embeds none, so only the camera's picture is
  // converted. Each tuple reads: not sRGB, converted, has a problem.
  struct ColourCase {
    std::vector<std::string> args;
    const char* files;
    const char* pictures;
  } cases[] = {
      {{"--dry-run=json", "-O", "a.png", "plain.png", "camera.png", "garbage.png"},
       "[(True, True)]",
       "[(False, True, False), (True, False, False), (False, True, True)]"},
      {{"--dry-run=json", "-O", "a.gif", "plain.png", "camera.png", "garbage.png"},
       "[(False, False)]",
       "[(False, False, False), (True, True, False), (False, False, True)]"},
  };
  for (const ColourCase& c : cases) {
    const Result r = RunTool(dir_, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("garbage.png: colours read as sRGB: "), std::string::npos) << r.err;
    // Opening the stream truncates the file, so nothing of the previous round's plan remains.
    std::ofstream(dir_.file("plan.json")) << r.out;
    const auto lines = Lines(test::RunPython(check, dir_.file("plan.json")));
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], c.files);
    EXPECT_EQ(lines[1], c.pictures);
  }
  EXPECT_EQ(RunTool(dir_, {"--colour-space", "wide", "plain.png"}).status, 2);
}

}  // namespace
}  // namespace jx

namespace jx {
namespace {

// Pages of drawing with white gutters of 60 rows at the top and bottom; one with a gutter
// only at its top, so a cut must fall on background or be forced.
void WritePage(const std::string& path, int w, int h, int seed) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row =
        dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
    // For a page 500 high these are rows 0-59 and 440-499. Two such pages stacked therefore share
    // a white band of 120 rows across their join.
    const bool gutter = y < 60 || y >= h - 60;
    for (int x = 0; x < 3 * w; ++x) {
      // The value changes along every row, so no row between the gutters is of one colour and none
      // can pass for a blank band.
      row[x] = gutter ? 255 : static_cast<std::uint8_t>(x * 7 + y * 3 + seed);
    }
  }
  ASSERT_TRUE(dib.SavePicture(path));
}

// The plan's rectangles of pictures in cells with borders and captions are where the run draws
// them: each picture in its colour, its border around it, both and the caption inside its cell.
TEST(DryRunFrames, CellsWithBordersAndCaptionsPlanWhereTheRunDraws) {
  test::TempDir dir;
  // The channels stand in the order b, g, r, the byte order of a 24-bit DIB, so they are written
  // and compared without swapping.
  struct Solid {
    const char* name;
    int w, h;
    std::uint8_t b, g, r;
  };
  const Solid solids[] = {{"red.bmp", 80, 60, 0, 0, 220},
                          {"green.bmp", 30, 70, 0, 200, 0},
                          {"blue.bmp", 50, 50, 210, 0, 0}};
  // The plan and the run get exactly these arguments. Cells of 70x90 with a gap of 4, two to a
  // row, put three pictures in two rows.
  std::vector<std::string> args = {"--cell",    "70x90",   "--wrap",   "2",
                                   "--gap",     "4",       "--border", "3:#000000",
                                   "--caption", "{index}", "-O",       "out.png"};
  for (const Solid& s : solids) {
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(s.w, s.h));
    for (int y = 0; y < s.h; ++y) {
      std::uint8_t* row =
          dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
      for (int x = 0; x < s.w; ++x) row[3 * x] = s.b, row[3 * x + 1] = s.g, row[3 * x + 2] = s.r;
    }
    ASSERT_TRUE(dib.SavePicture(dir.file(s.name)));
    // The files are named in the order of solids, which lets the loop below match rectangle i with
    // solids[i].
    args.push_back(s.name);
  }
  std::vector<std::string> dry = args;
  dry.insert(dry.begin(), "--dry-run=json");
  const Result plan = test::RunToolIn(JX_CLI_PATH, dir, dry);
  ASSERT_EQ(plan.status, 0) << plan.err;
  std::ofstream(dir.file("plan.json")) << plan.out;
  const std::vector<std::string> rects = Lines(
      test::RunPython("import json,sys; p=json.load(open(sys.argv[1]))\n"
                      "for q in p['pictures']: print(q['x'], q['y'], q['width'], q['height'])",
                      dir.file("plan.json")));
  ASSERT_EQ(rects.size(), 3u) << plan.out;
  const Result run = test::RunToolIn(JX_CLI_PATH, dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = platform::LoadPicture(dir.file("out.png"));
  ASSERT_EQ(out->Width(), 2 * 70 + 4);
  ASSERT_EQ(out->Height(), 2 * 90 + 4);
  // Returns the bytes of a pixel in stored order, blue first. The step of 3 holds for a 24-bit
  // picture.
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = out->TopRow(y) + 3 * static_cast<std::size_t>(x);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(solids[i].name);
    std::istringstream in(rects[i]);
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    // Cells repeat every 70 + 4 = 74 columns and 90 + 4 = 94 rows. The third picture, i = 2, has
    // its cell at column 0, row 94.
    const int cellX = static_cast<int>(i % 2) * 74, cellY = static_cast<int>(i / 2) * 94;
    // Inside its cell with its border, and room under it for a caption.
    EXPECT_GE(x - 3, cellX);
    EXPECT_LE(x + w + 3, cellX + 70);
    EXPECT_GE(y - 3, cellY);
    EXPECT_LE(y + h + 3 + 12, cellY + 90);
    // Fitted in proportion to the room its border and caption leave: the wide one to the 64
    // pixels between the borders, the tall one to the height above its caption, the small one
    // as it is.
    if (i == 0) {
      // Two borders of 3 leave 70 - 6 = 64 columns. 64 / 80 is 0.8, and 60 * 0.8 = 48 rows.
      EXPECT_EQ(rects[i], std::to_string(x) + " " + std::to_string(y) + " 64 48");
    }
    if (i == 1) {
      // At its full 70 rows the picture and its borders would take 76 of the 90, and the 14 left
      // are expected to be too few for the caption.
      EXPECT_LT(h, 70);
      // Half a pixel is the most that rounding the width to a whole number can cost.
      EXPECT_LE(std::abs(w - h * 30.0 / 70), 0.5);
    }
    if (i == 2) {
      EXPECT_EQ(w, 50);
      EXPECT_EQ(h, 50);
    }
    const std::vector<int> colour = {solids[i].b, solids[i].g, solids[i].r};
    // The first and last pixels of the rectangle catch a plan that is off by one. Scaling cannot
    // blur them, since each source has a single colour.
    for (const auto& [px, py] :
         std::vector<std::pair<int, int>>{{x, y}, {x + w - 1, y + h - 1}, {x + w / 2, y + h / 2}}) {
      EXPECT_EQ(at(px, py), colour) << px << "," << py;
    }
    const std::vector<int> black = {0, 0, 0}, background = {240, 240, 240};
    // The border covers x - 3 to x - 1 on the left and x + w to x + w + 2 on the right. Both ends
    // are sampled on the left, the outermost pixel on the other sides.
    EXPECT_EQ(at(x - 1, y + h / 2), black);
    EXPECT_EQ(at(x - 3, y + h / 2), black);
    EXPECT_EQ(at(x + w + 2, y + h / 2), black);
    EXPECT_EQ(at(x + w / 2, y - 3), black);
    EXPECT_EQ(at(x + w / 2, y + h + 2), black);
    // The wide picture with its borders fills its cell, so x is 3 and x - 4 would lie outside the
    // sheet.
    if (x - 4 >= cellX) {
      EXPECT_EQ(at(x - 4, y + h / 2), background);
    }
    // For the wide picture this is column 3 + 64 + 3 = 70, the first of the gap, which shows the
    // background too.
    EXPECT_EQ(at(x + w + 3, y + h / 2), background);
  }
}

TEST(DryRunSlicing, ListsEveryPieceAndCutAsTheRunWritesThem) {
  test::TempDir dir;
  // Each page is as high as a slice, so every wanted cut falls on a join between pages, in the
  // middle of the white.
  std::vector<std::string> args{"-v", "--slice", "500", "-f", "png"};
  for (int p = 0; p < 6; ++p) {
    const std::string name = "page" + std::to_string(p) + ".bmp";
    WritePage(dir.file(name), 50, 500, p);
    args.push_back(name);
  }
  fs::create_directory(dir.file("real"));
  // The dry run names the same folder as the real one. The flag must stay first, because
  // dryArgs[0] is replaced by the JSON form further down.
  std::vector<std::string> dryArgs{"--dry-run", "-o", "real"};
  dryArgs.insert(dryArgs.end(), args.begin(), args.end());
  const Result dry = test::RunToolIn(JX_CLI_PATH, dir, dryArgs);
  ASSERT_EQ(dry.status, 0) << dry.err;
  // The first cut lies at row 500, row 0 of page1. The white above it starts at 440 and the white
  // below ends at 559. Ranges include both ends, and six pieces have five cuts between them.
  EXPECT_EQ(dry.out,
            "real/joined-1.png 50x500 24 1 rows 0-499\n"
            "cut at row 500: page1.bmp row 0, band 440-559 #ffffff\n"
            "real/joined-2.png 50x500 24 1 rows 500-999\n"
            "cut at row 1000: page2.bmp row 0, band 940-1059 #ffffff\n"
            "real/joined-3.png 50x500 24 1 rows 1000-1499\n"
            "cut at row 1500: page3.bmp row 0, band 1440-1559 #ffffff\n"
            "real/joined-4.png 50x500 24 1 rows 1500-1999\n"
            "cut at row 2000: page4.bmp row 0, band 1940-2059 #ffffff\n"
            "real/joined-5.png 50x500 24 1 rows 2000-2499\n"
            "cut at row 2500: page5.bmp row 0, band 2440-2559 #ffffff\n"
            "real/joined-6.png 50x500 24 1 rows 2500-2999\n");
  std::vector<std::string> realArgs{"-q", "-o", "real"};
  realArgs.insert(realArgs.end(), args.begin(), args.end());
  const Result real = test::RunToolIn(JX_CLI_PATH, dir, realArgs);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(Lines(real.out).size(), 7u);  // six pieces and "Done."

  dryArgs[0] = "--dry-run=json";
  const Result json = test::RunToolIn(JX_CLI_PATH, dir, dryArgs);
  EXPECT_NE(json.out.find("\"firstRow\": 500, \"lastRow\": 999}"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"row\": 500, \"file\": 1, \"page\": \"page1.bmp\", \"pageRow\": 0, "
                          "\"band\": {\"start\": 440, \"end\": 559, \"colour\": \"#ffffff\"}}"),
            std::string::npos)
      << json.out;
  // The third page begins the third piece, at its top.
  EXPECT_NE(json.out.find("\"path\": \"page2.bmp\", \"part\": 2, \"x\": 0, \"y\": 0,"),
            std::string::npos)
      << json.out;

  // Without a band within reach (a painting, bounded by --max-size): forced cuts, said so on
  // standard error, in the list too.
  WritePage(dir.file("painting.bmp"), 40, 3000, 9);
  // Of 3000 rows only the first and last 60 are white, far from a cut near row 1000, and no piece
  // may exceed 1100.
  const Result forced = test::RunToolIn(
      JX_CLI_PATH, dir,
      {"--dry-run", "-v", "--slice", "1000", "--max-size", "1100", "-o", "real", "painting.bmp"});
  EXPECT_NE(forced.out.find(", forced\n"), std::string::npos) << forced.out;
  EXPECT_NE(forced.err.find("no blank band within reach"), std::string::npos) << forced.err;
}

// The same pages turned: gutters of 60 columns at the left and right.
void WriteWidePage(const std::string& path, int w, int h, int seed) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row =
        dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
    for (int x = 0; x < w; ++x) {
      // The test is on columns here, and x counts pixels, so the gutter covers all three channels
      // of each.
      const bool gutter = x < 60 || x >= w - 60;
      for (int c = 0; c < 3; ++c) {
        // The y term changes the value down every column, so no column of the drawing is of one
        // colour.
        row[3 * x + c] = gutter ? 255 : static_cast<std::uint8_t>(x * 7 + y * 3 + c + seed);
      }
    }
  }
  ASSERT_TRUE(dib.SavePicture(path));
}

TEST(DryRunSlicing, ListsTheColumnsOfASidewaysStrip) {
  test::TempDir dir;
  // Without -v the pages lie side by side, and the slices are counted in columns.
  std::vector<std::string> args{"--slice", "500", "-f", "png"};
  for (int p = 0; p < 4; ++p) {
    const std::string name = "page" + std::to_string(p) + ".bmp";
    WriteWidePage(dir.file(name), 500, 50, p);
    args.push_back(name);
  }
  fs::create_directory(dir.file("real"));
  std::vector<std::string> dryArgs{"--dry-run", "-o", "real"};
  dryArgs.insert(dryArgs.end(), args.begin(), args.end());
  const Result dry = test::RunToolIn(JX_CLI_PATH, dir, dryArgs);
  ASSERT_EQ(dry.status, 0) << dry.err;
  // The bands are the two 60 column gutters that meet at a join: 440-499 from one page and 500-559
  // from the next. Four pages make columns 0 to 1999.
  EXPECT_EQ(dry.out,
            "real/joined-1.png 500x50 24 1 columns 0-499\n"
            "cut at column 500: page1.bmp column 0, band 440-559 #ffffff\n"
            "real/joined-2.png 500x50 24 1 columns 500-999\n"
            "cut at column 1000: page2.bmp column 0, band 940-1059 #ffffff\n"
            "real/joined-3.png 500x50 24 1 columns 1000-1499\n"
            "cut at column 1500: page3.bmp column 0, band 1440-1559 #ffffff\n"
            "real/joined-4.png 500x50 24 1 columns 1500-1999\n");
  std::vector<std::string> realArgs{"-q", "-o", "real"};
  realArgs.insert(realArgs.end(), args.begin(), args.end());
  const Result real = test::RunToolIn(JX_CLI_PATH, dir, realArgs);
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(Lines(real.out).size(), 5u);  // four pieces and "Done."

  // Replaces the plain flag in place, so the JSON plan describes the same strip as the list above.
  dryArgs[0] = "--dry-run=json";
  const Result json = test::RunToolIn(JX_CLI_PATH, dir, dryArgs);
  EXPECT_NE(json.out.find("\"firstColumn\": 500, \"lastColumn\": 999}"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"column\": 500, \"file\": 1, \"page\": \"page1.bmp\", "
                          "\"pageColumn\": 0, \"band\": {\"start\": 440, \"end\": 559, "
                          "\"colour\": \"#ffffff\"}}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"path\": \"page2.bmp\", \"part\": 2, \"x\": 0, \"y\": 0,"),
            std::string::npos)
      << json.out;

  // A painting 3000 columns long, bounded by --max-size: forced cuts, said so.
  WriteWidePage(dir.file("painting.bmp"), 3000, 40, 9);
  const Result forced = test::RunToolIn(
      JX_CLI_PATH, dir,
      {"--dry-run", "--slice", "1000", "--max-size", "1100", "-o", "real", "painting.bmp"});
  EXPECT_NE(forced.out.find(", forced\n"), std::string::npos) << forced.out;
  EXPECT_NE(forced.err.find("no blank band within reach"), std::string::npos) << forced.err;
  // The warning has to speak of columns, which a message worded for vertical strips would not.
  EXPECT_NE(forced.err.find(" column "), std::string::npos) << forced.err;
}

}  // namespace
}  // namespace jx
