// Sprite maps written by juxtaplex-join with its picture: every rectangle a map names, cut from
// the sheet, is its input pixel for pixel.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Arguments are wrapped in single quotes without further escaping, so they must not contain one.
// The output goes to .out and .err in the directory, and each call overwrites them, so read them
// before the next run.
int RunTool(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = "cd '" + dir.path().string() + "' && '" + JX_CLI_PATH + "' -q";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " >.out 2>.err";
  const int raw = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code. A tool that exits with 2 gives 2, and
  // one ended by a signal gives -1, which equals no expected status.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A file that cannot be opened gives an empty string, so a missing map shows up as a failed search
// in the test.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Rect {
  int x, y, w, h;
};

// 64 icons from 16 to 128 pixels a side, each with its own pattern.
std::vector<std::string> MakeIcons(const test::TempDir& dir) {
  // The seed is fixed and the standard defines this generator's sequence, so every run draws icons
  // of the same sizes.
  std::mt19937 rng(64);
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) {
    // The remainder runs from 0 to 112, which gives sides from 16 to 128.
    const int w = 16 + static_cast<int>(rng() % 113), h = 16 + static_cast<int>(rng() % 113);
    auto b = platform::Bitmap::CreateDib(w, h, 24);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = b->TopRow(y) + 3 * x;
        // At x = 0 this byte is i * 4, from 0 to 252, so it differs for all 64 icons. Two entries
        // swapped in a map cannot pass, even if the icons have the same size.
        p[0] = static_cast<std::uint8_t>(i * 4 + x);
        p[1] = static_cast<std::uint8_t>(y * 2 + i);
        p[2] = static_cast<std::uint8_t>((x ^ y) + 7 * i);
      }
    }
    names.push_back("icon" + std::to_string(i) + ".png");
    platform::WritePng(*b, dir.file(names.back()));
  }
  return names;
}

// Each named rectangle of the sheet holds its input exactly.
void ExpectCutsEqualInputs(const test::TempDir& dir, const std::string& sheet,
                           const std::map<std::string, Rect>& rects) {
  const auto whole = platform::LoadPicture(dir.file(sheet));
  // A map entry that the caller's pattern failed to match is missing from rects, so this count
  // keeps a partial match from passing.
  ASSERT_EQ(rects.size(), 64u);
  for (const auto& [name, r] : rects) {
    const auto input = platform::LoadPicture(dir.file(name));
    ASSERT_EQ(r.w, input->Width()) << name;
    ASSERT_EQ(r.h, input->Height()) << name;
    // Checked before any bytes are compared, so a wrong rectangle cannot make memcmp read outside
    // the sheet.
    ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= whole->Width() && r.y + r.h <= whole->Height())
        << name;
    for (int y = 0; y < r.h; ++y) {
      // Compared row by row because the sheet's rows are longer than the icon's. At 3 bytes a
      // pixel, the icon's row begins 3 * r.x bytes into the sheet's.
      ASSERT_EQ(std::memcmp(whole->TopRow(r.y + y) + 3 * r.x, input->TopRow(y), 3 * r.w), 0)
          << name << " row " << y;
    }
  }
}

TEST(MapRun, EveryMappedRectangleOfTheSheetIsItsInput) {
  test::TempDir dir;
  std::vector<std::string> args = MakeIcons(dir);
  // The uneven gaps and centring in both directions give icons of mixed sizes offsets that a map
  // could not get right from the cell grid alone.
  args.insert(args.end(), {"--wrap", "8", "--gap", "2,3", "--align", "centre", "--align-rows",
                           "centre", "-O", "sheet.png"});
  // Texture atlas frames.
  auto run = args;
  run.insert(run.end(), {"--map", "sheet.json", "--map-format", "texturepacker"});
  ASSERT_EQ(RunTool(dir, run), 0) << Read(dir.file(".err"));
  const std::string atlas = Read(dir.file("sheet.json"));
  std::map<std::string, Rect> frames;
  // Groups 1 to 5 are the name and the frame, 6 and 7 the source size. The dot does not match a
  // line break, so from "frame" to "sourceSize" an entry has to stand on one line.
  const std::regex frame(
      R"re("([^"]+)": \{"frame": \{"x": (\d+), "y": (\d+), "w": (\d+), "h": (\d+)\}.*?"sourceSize": \{"w": (\d+), "h": (\d+)\})re");
  for (std::sregex_iterator it(atlas.begin(), atlas.end(), frame), end; it != end; ++it) {
    const auto& m = *it;
    frames[m[1]] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])};
    // The frame is as large as its source, so nothing was trimmed from the icon.
    EXPECT_EQ(m[6], m[4]);
    EXPECT_EQ(m[7], m[5]);
  }
  ExpectCutsEqualInputs(dir, "sheet.png", frames);
  const auto sheet = platform::ProbePicture(dir.file("sheet.png"));
  EXPECT_NE(atlas.find("\"image\": \"sheet.png\""), std::string::npos);
  EXPECT_NE(atlas.find("\"size\": {\"w\": " + std::to_string(sheet.width) +
                       ", \"h\": " + std::to_string(sheet.height) + "}"),
            std::string::npos);

  // CSS classes, from the extension.
  run = args;
  run.insert(run.end(), {"--map", "sheet.css"});
  ASSERT_EQ(RunTool(dir, run), 0) << Read(dir.file(".err"));
  const std::string css = Read(dir.file("sheet.css"));
  std::map<std::string, Rect> classes;
  // An offset of zero is written as a plain 0 and leaves its group unmatched. Other offsets are
  // negative, because CSS moves the sheet back under the element.
  const std::regex rule(
      R"re(\.(icon\d+) \{\s*background-image: url\("sheet\.png"\);\s*background-position: (?:0|-(\d+)px) (?:0|-(\d+)px);\s*width: (\d+)px;\s*height: (\d+)px;\s*\})re");
  for (std::sregex_iterator it(css.begin(), css.end(), rule), end; it != end; ++it) {
    const auto& m = *it;
    // Dropping the sign gives the place in the sheet: -18px means x = 18. The class name lacks the
    // extension, which is put back to find the input file.
    classes[m[1].str() + ".png"] = {m[2].matched ? std::stoi(m[2]) : 0,
                                    m[3].matched ? std::stoi(m[3]) : 0, std::stoi(m[4]),
                                    std::stoi(m[5])};
  }
  ExpectCutsEqualInputs(dir, "sheet.png", classes);

  // The plan, as the dry run prints it.
  run = args;
  run.insert(run.end(), {"--map", "plan.json"});
  ASSERT_EQ(RunTool(dir, run), 0) << Read(dir.file(".err"));
  auto dry = args;
  dry.push_back("--dry-run=json");
  ASSERT_EQ(RunTool(dir, dry), 0);
  // The two texts must agree byte for byte. The .out file belongs to the dry run only because that
  // was the last call of RunTool.
  EXPECT_EQ(Read(dir.file("plan.json")), Read(dir.file(".out")));
}

TEST(MapRun, AMapThatCannotDescribeTheRunIsRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  std::vector<std::string> args = MakeIcons(dir);
  // 64 icons at 10 a file make seven pictures, too many for one style sheet. The map's name stands
  // last because args.back() is replaced below.
  args.insert(args.end(), {"--per-file", "10", "--map", "sheet.css"});
  EXPECT_EQ(RunTool(dir, args), 2);
  EXPECT_NE(Read(dir.file(".err")).find("describes one picture"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("sheet.css")));
  EXPECT_FALSE(fs::exists(dir.file("joined-1.png")));
  // The plan's map holds every part.
  args.back() = "parts.json";
  EXPECT_EQ(RunTool(dir, args), 0);
  const std::string plan = Read(dir.file("parts.json"));
  // Parts are counted from 0 and files from 1, so part 6 is joined-7.png, which holds the last
  // four icons.
  EXPECT_NE(plan.find("\"part\": 6"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.file("joined-7.png")));
}

}  // namespace
}  // namespace jx
