// Layouts made by juxtaplex-join compared pixel for pixel with the same layout drawn by PIL from
// the rules as written for users.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Python.h"
#include "TempDir.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// std::system returns a wait status, not the exit code, so an exit with 2 has to be unpacked
// first. A process ended by a signal gives -1, which matches no status expected here.
int Exit(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

const std::string kScript = std::string(JX_SOURCE_DIR) + "/tests/cli/layout_reference.py";

// Runs quietly inside dir, so args can name files there directly. Standard output is thrown away;
// the error text passes through a file in dir and is handed back if err is given.
int RunTool(const test::TempDir& dir, const std::vector<std::string>& args,
            std::string* err = nullptr) {
  std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Quote(JX_CLI_PATH) + " -q";
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >/dev/null 2>.err";
  const int status = Exit(std::system(cmd.c_str()));
  if (err) {
    std::FILE* f = std::fopen(dir.file(".err").c_str(), "r");
    char buf[1024];
    err->clear();
    while (f && std::fgets(buf, sizeof buf, f)) *err += buf;
    if (f) std::fclose(f);
  }
  // Removed even when the text was not asked for, because the refusal test checks that the folder
  // is empty afterwards and the file would count.
  fs::remove(dir.file(".err"));
  return status;
}

// One layout in the two forms the test needs: ArgsOf turns it into flags for the program, JsonOf
// into a description for the reference script. background and backgroundJson must name the same
// colour, or the two sides would draw different pictures. The defaults give a plain strip, so a
// case sets just what it is about.
struct Layout {
  const char* name;
  std::vector<std::string> files;
  bool vertical = false;
  const char* align = "start";
  int gap = 0, margin = 0;
  const char* background = "240,240,240";
  const char* backgroundJson = "[240,240,240,255]";
  const char* fit = "none";
  int wrap = 0, maxSize = 0, perFile = 0;
  const char* output = "joined.png";
  std::vector<std::string> extra;  // more flags
  const char* lossy = nullptr;     // [largest, mean] colour difference a lossy output may show
};

// Values are passed even at their defaults, apart from --max-size. The format is the output's
// extension without its dot, so "joined.webp" gives webp; the output name itself is not passed.
std::vector<std::string> ArgsOf(const Layout& l) {
  std::vector<std::string> a{l.vertical ? "--vertical" : "--horizontal",
                             "--align",
                             l.align,
                             "--gap",
                             std::to_string(l.gap),
                             "--margin",
                             std::to_string(l.margin),
                             "--background",
                             l.background,
                             "--fit",
                             l.fit,
                             "--wrap",
                             std::to_string(l.wrap),
                             "--per-file",
                             std::to_string(l.perFile),
                             "--format",
                             fs::path(l.output).extension().string().substr(1)};
  // --max-size 0 is refused as bad usage, so having no limit is expressed by leaving the option
  // out. --wrap and --per-file do take 0.
  if (l.maxSize > 0) a.insert(a.end(), {"--max-size", std::to_string(l.maxSize)});
  a.insert(a.end(), l.extra.begin(), l.extra.end());
  a.insert(a.end(), l.files.begin(), l.files.end());
  return a;
}

// Nothing is escaped here, so names and files used in a layout must hold no quotes or backslashes.
std::string JsonOf(const Layout& l) {
  std::string files;
  for (const auto& f : l.files) files += (files.empty() ? "\"" : ",\"") + f + "\"";
  const std::string fit = std::string(l.fit);
  // A size such as 13 has to be a bare JSON number, so only the three words get quotes.
  const bool word = fit == "none" || fit == "largest" || fit == "smallest";
  return "{\"files\":[" + files + "],\"vertical\":" + (l.vertical ? "true" : "false") +
         ",\"align\":\"" + l.align + "\",\"gap\":" + std::to_string(l.gap) +
         ",\"margin\":" + std::to_string(l.margin) + ",\"background\":" + l.backgroundJson +
         ",\"fit\":" + (word ? "\"" + fit + "\"" : fit) + ",\"wrap\":" + std::to_string(l.wrap) +
         ",\"max_size\":" + std::to_string(l.maxSize) +
         ",\"per_file\":" + std::to_string(l.perFile) + ",\"output\":\"" + l.output + "\"" +
         (l.lossy ? std::string(",\"lossy\":") + l.lossy : std::string()) + "}";
}

// The starting point of each case: the name and files are filled in and the rest stays at the
// defaults.
Layout L(const char* name, std::vector<std::string> files) {
  Layout l;
  l.name = name;
  l.files = std::move(files);
  return l;
}

const std::vector<std::string> kFive{"g1.png", "g2.png", "g3.png", "g4.png", "g5.png"};
const std::vector<std::string> kPlain{"p1.png", "p2.png", "p3.png"};

// Builds 21 cases for each direction, 42 in all. They are independent of each other, so one can be
// added without touching the rest.
std::vector<Layout> Layouts() {
  std::vector<Layout> out;
  for (bool vertical : {false, true}) {
    for (const char* align : {"start", "centre", "end"}) {
      Layout l = L(align, kFive);
      l.vertical = vertical;
      l.align = align;
      out.push_back(l);
    }
    Layout spaced = L("gap and margin", kFive);
    spaced.vertical = vertical;
    spaced.gap = 3;
    spaced.margin = 5;
    // Written "center" here and "centre" in other cases, so both spellings go through the program.
    spaced.align = "center";
    spaced.background = "teal";
    spaced.backgroundJson = "[0,128,128,255]";
    out.push_back(spaced);

    // Five pictures at two to a row give rows of 2, 2 and 1; the short one shows what happens to a
    // row that is not full.
    Layout grid = L("grid with a short last row", kFive);
    grid.vertical = vertical;
    grid.wrap = 2;
    grid.gap = 2;
    grid.margin = 1;
    grid.align = "end";
    grid.background = "#102030";
    grid.backgroundJson = "[16,32,48,255]";
    out.push_back(grid);

    Layout bySize = L("max-size parts", kFive);
    bySize.vertical = vertical;
    bySize.maxSize = 50;
    bySize.gap = 4;
    bySize.margin = 2;
    out.push_back(bySize);

    Layout byCount = L("per-file grid parts", kFive);
    byCount.vertical = vertical;
    byCount.wrap = 2;
    byCount.perFile = 1;
    byCount.align = "centre";
    out.push_back(byCount);

    // Five pictures at two per file give three outputs, the last with a single picture.
    Layout strips = L("per-file parts", kFive);
    strips.vertical = vertical;
    strips.perFile = 2;
    out.push_back(strips);

    Layout gridBySize = L("grid cut by size", kFive);
    gridBySize.vertical = vertical;
    gridBySize.wrap = 2;
    gridBySize.maxSize = 45;
    gridBySize.gap = 1;
    out.push_back(gridBySize);

    // Two words and a fixed size, the forms of --fit that differ from the default "none".
    for (const char* fit : {"largest", "smallest", "13"}) {
      Layout f = L(fit, kPlain);
      f.vertical = vertical;
      f.fit = fit;
      f.gap = 1;
      out.push_back(f);
    }
    Layout holed = L("a colour shows through transparent pixels", {"g1.png", "t1.png"});
    holed.vertical = vertical;
    holed.background = "red";
    holed.backgroundJson = "[255,0,0,255]";
    out.push_back(holed);

    Layout clear = L("transparent background into PNG", {"g3.png", "t1.png", "g2.png"});
    clear.vertical = vertical;
    clear.background = "transparent";
    clear.backgroundJson = "[0,0,0,0]";
    clear.gap = 2;
    clear.margin = 1;
    clear.align = "centre";
    out.push_back(clear);

    // A background that is not opaque into GIF, at each depth a run writes one (24 bits through
    // the optimal palette, 8, 4 and 1 bit through their tables, each with its transparent
    // entry), and into WebP with alpha.
    struct Clear {
      const char* name;
      std::vector<std::string> files;
      const char* output;
      const char* background;
      const char* json;
      std::vector<std::string> extra;
      // Null leaves the lossy entry out of the JSON, so no tolerance is asked for.
      const char* lossy;
    };
    // GIF pixels are either opaque or clear. The opacity 0x80 = 128 comes out opaque there, while
    // 0x40 = 64 and 0 come out clear, so the cases lie on both sides of the cut.
    const Clear clearCases[] = {
        {"transparent into GIF at 24 bits",
         {"p1.png", "t1.png", "p3.png"},
         "joined.gif",
         "transparent",
         "[0,0,0,0]",
         {},
         nullptr},
        {"half opaque into GIF (opaque there)",
         {"p2.png", "t1.png"},
         "joined.gif",
         "#ff000080",
         "[255,0,0,128]",
         {},
         nullptr},
        {"transparent into GIF at 8 bits",
         {"c8.bmp", "c8.bmp"},
         "joined.gif",
         "#ffffff40",
         "[255,255,255,64]",
         {},
         nullptr},
        {"transparent into GIF at 4 bits",
         {"s4.bmp", "m1.bmp"},
         "joined.gif",
         "transparent",
         "[0,0,0,0]",
         {},
         nullptr},
        {"transparent into GIF at 1 bit",
         {"m1.bmp", "m1.bmp"},
         "joined.gif",
         "transparent",
         "[0,0,0,0]",
         {},
         nullptr},
        {"half transparent into lossless WebP",
         {"g3.png", "t1.png", "g2.png"},
         "joined.webp",
         "#3366cc80",
         "[51,102,204,128]",
         {"--lossless"},
         nullptr},
        {"transparent into lossy WebP",
         {"p1.png", "t1.png", "p2.png"},
         "joined.webp",
         "transparent",
         "[0,0,0,0]",
         {"--quality", "90"},
         "[48,8]"},
    };
    for (const Clear& c : clearCases) {
      Layout l = L(c.name, c.files);
      l.vertical = vertical;
      l.output = c.output;
      l.background = c.background;
      l.backgroundJson = c.json;
      l.extra = c.extra;
      l.lossy = c.lossy;
      // The gap and margin leave some background uncovered in each of these outputs, even when the
      // pictures themselves have no transparent pixels.
      l.gap = 2;
      l.margin = 1;
      l.align = "centre";
      out.push_back(l);
    }
  }
  return out;
}

TEST(LayoutRun, EveryLayoutMatchesTheReferenceDrawnByPil) {
  if (!test::HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  test::TempDir dir;
  // The input pictures are made once and shared by all the layouts, so a failure here ends the
  // test.
  ASSERT_EQ(
      Exit(std::system(
          ("/usr/bin/python3 " + Quote(kScript) + " make " + Quote(dir.path().string())).c_str())),
      0);
  for (const Layout& l : Layouts()) {
    const std::string what = std::string(l.name) + (l.vertical ? " (vertical)" : " (horizontal)");
    std::string err;
    // A failed run stops the whole test, while a wrong picture is only noted and the next layout
    // still tried.
    ASSERT_EQ(RunTool(dir, ArgsOf(l), &err), 0) << what << ": " << err;
    const std::string check = "/usr/bin/python3 " + Quote(kScript) + " check " +
                              Quote(dir.path().string()) + " " + Quote(JsonOf(l));
    EXPECT_EQ(Exit(std::system(check.c_str())), 0) << what;
    // The number of parts changes from layout to layout, so outputs are found by their prefix. A
    // part left from an earlier layout could otherwise be taken for one of the next; the inputs
    // stay.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind("joined", 0) == 0) fs::remove(entry.path());
    }
  }
}

TEST(LayoutRun, RefusesWhatTheOutputCannotTakeBeforeReadingAnything) {
  test::TempDir dir;
  // says is a piece of the message that names the cause, so a case cannot pass by being refused
  // for some other reason. Where -f is absent, the format follows the file's extension, whatever
  // the case of its letters, as b.BMP shows.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--background", "transparent", "a.jpg"}, "transparency"},
      {{"--background", "#ff000080", "-f", "bmp", "a.png"}, "transparency"},
      {{"--background", "transparent", "-f", "jpeg", "a.webp"}, "transparency"},
      {{"--background", "#00000000", "b.BMP"}, "transparency"},
      {{"--margin", "8192", "a.png"}, "margin of 8192"},
      {{"--max-size", "100", "--gap", "99", "a.png"}, "gap of 99"},
      {{"--gap", "-1", "a.png"}, "--gap"},
      {{"--wrap", "x", "a.png"}, "--wrap"},
      {{"--max-size", "0", "a.png"}, "--max-size"},
      {{"--fit", "0", "a.png"}, "--fit"},
      {{"--align", "middle", "a.png"}, "--align"},
      {{"--background", "#12345", "a.png"}, "--background"},
      {{"--background", "256,0,0", "a.png"}, "--background"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(RunTool(dir, c.args, &err), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // The files named do not exist: had the run started, it would have reported them.
    EXPECT_EQ(err.find("File not found"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.says;
  }
  // A transparent background into PNG, GIF and WebP is taken (the missing file is then
  // reported).
  for (const char* file : {"a.png", "a.gif", "a.webp"}) {
    std::string err;
    // Status 1 instead of 2 shows that the options were accepted and that the run then failed on
    // the file.
    EXPECT_EQ(RunTool(dir, {"--background", "transparent", file}, &err), 1) << file << err;
    EXPECT_NE(err.find("File not found"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace jx
