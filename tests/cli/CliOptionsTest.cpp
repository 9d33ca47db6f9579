/*
 * Checks how command line arguments become options, and that the help text agrees with what the
 * program accepts. Each parsing test hands a list of arguments, and where needed a text standing
 * in for standard input, to one helper and inspects the returned options. Bad usage is reported
 * through the returned action and error text, so refusals are checked like any other result. The
 * help tests search the finished text and compare its table of outputs with the table of formats
 * in the code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "TempDir.h"
#include "cli/CliOptions.h"
#include "cli/OptionTexts.h"
#include "join/output/OutputFormat.h"

namespace jx::cli {
namespace {

using jx::Align;
using jx::FitMode;
using jx::Rgba;

using Action = CliOptions::Action;

CliOptions Parse(std::vector<std::string> args, const std::string& input = "") {
  // The stream takes the place of standard input, so a list named "-" can be tested without a real
  // one.
  std::istringstream in(input);
  return ParseCommandLine(args, in);
}

TEST(ParseCommandLine, ReadsOptionsAndFilesInOrder) {
  // The -q after a.jpg must still be read as an option: files and options may be mixed.
  const CliOptions o =
      Parse({"--vertical", "--reduce", "25", "-o", "/out", "a.jpg", "-q", "b.png"});
  EXPECT_EQ(o.action, Action::kJoin);
  EXPECT_TRUE(o.vertical);
  EXPECT_TRUE(o.reduce);
  EXPECT_EQ(o.percent, 25);
  EXPECT_EQ(o.folder, "/out");
  EXPECT_FALSE(o.progress);
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.jpg", "b.png"}));

  EXPECT_EQ(Parse({"-f", "PNG", "a.jpg"}).format, "PNG");
  const CliOptions q = Parse({"--quality", "1", "--lossless", "a.webp"});
  EXPECT_EQ(q.quality, 1);
  EXPECT_TRUE(q.lossless);
  EXPECT_EQ(Parse({"--quality=100", "a.jpg"}).quality, 100);
  EXPECT_EQ(Parse({"--threads", "1", "a.jpg"}).threads, 1);
  // Checks one step further, that the number survives the change from options to a join request.
  EXPECT_EQ(RequestFromOptions(Parse({"--threads=12", "a.jpg"})).threads, 12);
  EXPECT_TRUE(Parse({"--stitch", "a.png"}).layout.stitch);
  EXPECT_TRUE(Parse({"-s", "a.png"}).layout.stitch);
  // An option that is a plain switch refuses a value, even one that sounds like agreement.
  EXPECT_EQ(Parse({"--stitch=yes", "a.png"}).action, Action::kUsageError);

  const CliOptions d = Parse({"x.bmp"});
  EXPECT_FALSE(d.vertical);
  EXPECT_FALSE(d.reduce);
  EXPECT_EQ(d.folder, ".");
  EXPECT_TRUE(d.progress);
  EXPECT_EQ(d.format, "");
  EXPECT_EQ(d.quality, 85);
  EXPECT_FALSE(d.lossless);
  EXPECT_FALSE(d.layout.stitch);
  EXPECT_EQ(RequestFromOptions(d).threads, 0);  // the usable cores

  // After "--" everything is a file, so the second -v and the "-" land in the file list, while the
  // first -v is an option that -H then overrides.
  const CliOptions eq = Parse({"--reduce=100", "--output-folder=/o", "-v", "-H", "--", "-v", "-"});
  EXPECT_EQ(eq.percent, 100);
  EXPECT_EQ(eq.folder, "/o");
  EXPECT_FALSE(eq.vertical);  // the last layout option wins
  EXPECT_EQ(eq.files, (std::vector<std::string>{"-v", "-"}));
}

TEST(ParseCommandLine, ListsAddTheirLinesWhereTheyStand) {
  test::TempDir dir;
  // Covers a Windows line ending, an empty line to be skipped, and a space that must stay within
  // one path. The standard input text below ends without a newline, and its last path must still
  // count.
  std::ofstream(dir.file("list.txt")) << "/p/b.jpg\r\n\n/p/c d.jpg\n";
  const CliOptions o =
      Parse({"a.jpg", "--list", dir.file("list.txt"), "-l", "-", "z.jpg"}, "/s/1.png\n/s/2.png");
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.jpg", "/p/b.jpg", "/p/c d.jpg", "/s/1.png",
                                               "/s/2.png", "z.jpg"}));
  // A list that cannot be opened is refused as bad usage and not taken as empty.
  EXPECT_EQ(Parse({"--list", dir.file("missing")}).action, Action::kUsageError);
}

TEST(ParseCommandLine, RefusesBadUsage) {
  // The numbers sit just outside the limits: 0 and 101 for the percentages, 0 and 1025 for
  // threads. The others are trailing characters, words, missing or empty values, values given to
  // switches, and an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"--reduce", "0"},
      {"--reduce", "101"},
      {"--reduce", "50%"},
      {"--reduce", "abc"},
      {"--reduce", "-5"},
      {"--reduce"},
      {"-o"},
      {"--list"},
      {"--frobnicate"},
      {"--vertical=yes"},
      {"--reduce", ""},
      {"--quality", "0"},
      {"--quality", "101"},
      {"--quality", "9x"},
      {"--quality"},
      {"--lossless=yes"},
      {"--threads", "0"},
      {"--threads", "1025"},
      {"--threads", "2x"},
      {"--threads"},
  };
  for (const auto& args : bad) {
    const CliOptions o = Parse(args);
    EXPECT_EQ(o.action, Action::kUsageError) << args[0];
    EXPECT_FALSE(o.error.empty());
  }
  // Help wins although an unknown option follows it.
  EXPECT_EQ(Parse({"a", "--help", "--bogus"}).action, Action::kHelp);
  EXPECT_EQ(Parse({"-V"}).action, Action::kVersion);
}

TEST(HelpText, NamesEveryOptionAndExitStatus) {
  const std::string help = HelpText();
  for (const char* word :
       {"--horizontal", "--vertical",      "--reduce",  "--output-folder", "--list",
        "--quiet",      "--help",          "--version", "--quality",       "--lossless",
        "webp",         "No files added.", "130",       "--align",         "--gap",
        "--margin",     "--background",    "--fit",     "--wrap",          "--max-size",
        "--per-file",   "transparent",     "--stitch",  "--threads"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

// The help's table of outputs says what the output table does: a line for each format by its
// extensions, naming the format, and no line for anything else.
TEST(HelpText, TheOutputTableIsTheFormatTable) {
  const std::string help = HelpText();
  const std::string heading = "Output by extension of the first FILE:\n";
  const std::size_t start = help.find(heading);
  // Has to stop the test here, since the start is used as a position in the text below.
  ASSERT_NE(start, std::string::npos);
  // The table runs from its heading to the first empty line.
  const std::size_t end = help.find("\n\n", start);
  std::istringstream table(help.substr(start + heading.size(), end - start - heading.size()));
  std::vector<std::string> entries;  // each line's first column
  std::map<std::string, std::string> says;
  for (std::string line; std::getline(table, line);) {
    // An entry has exactly two spaces before its first column; deeper indents continue the line
    // above.
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;  // a continuation, or prose
    // The first double space after the indent ends the column: in "  a, b  Name" it is at 6, so
    // the entry is "a, b" and the text "Name". Single spaces within a column do no harm.
    const std::size_t gap = line.find("  ", 2);
    ASSERT_NE(gap, std::string::npos) << line;
    // Kept in a vector beside the map, because the map would merge two lines with the same first
    // column and hide the repeat.
    entries.push_back(line.substr(2, gap - 2));
    says[entries.back()] = line.substr(line.find_first_not_of(' ', gap));
  }
  std::vector<std::string> expected;
  for (const OutputFormatFacts& facts : OutputFormats()) {
    std::string names;
    for (const std::string& extension : facts.extensions) {
      names += (names.empty() ? "" : ", ") + extension;
    }
    // A bitmap is what any other extension gives.
    if (facts.kind == OutputKind::kBitmap) names = "anything else";
    expected.push_back(names);
    // A format with no line in the help gets an empty text from the map, so the search fails and
    // the test reports it.
    EXPECT_NE(says[names].find(facts.name), std::string::npos) << names << ": " << says[names];
    // --format lists one of its extensions.
    const std::size_t format = help.find("-f, --format EXT");
    // Cut down to the part between --format and the next mention of --quality, so that an
    // extension named elsewhere in the help does not count.
    const std::string formatText = help.substr(format, help.find("--quality", format) - format);
    EXPECT_NE(formatText.find(facts.extensions.front()), std::string::npos) << facts.name;
    // Its side limit, where it has one, is the one the plan refuses a picture by.
    if (facts.largestWidth > 0) {
      EXPECT_NE(help.find(std::string(facts.name) + ": " + std::to_string(facts.largestWidth)),
                std::string::npos)
          << facts.name;
    }
  }
  // Both sides are sorted because the order of the lines is not under test. Comparing them whole
  // also catches a line in the help that no format accounts for.
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

TEST(ParseCommandLine, ReadsTheLayoutOptionsInBothForms) {
  // Mixes "--gap=4" with "--margin 2", so the joined and the separate form are both read within
  // one command line.
  const CliOptions o =
      Parse({"--align", "center", "--gap=4", "--margin", "2", "--background", "#0A0B0C80", "--fit",
             "smallest", "--wrap=3", "--max-size", "900", "--per-file", "5", "a.png"});
  ASSERT_EQ(o.action, Action::kJoin) << o.error;
  EXPECT_EQ(o.layout.align, Align::kCentre);
  EXPECT_EQ(o.layout.gap, 4);
  EXPECT_EQ(o.layout.margin, 2);
  // The eight hex digits are read in pairs: 0A, 0B and 0C are 10, 11 and 12, and the last pair,
  // 80, is an alpha of 128.
  EXPECT_EQ(o.layout.background, (Rgba{10, 11, 12, 128}));
  EXPECT_EQ(o.layout.fit, FitMode::kSmallest);
  EXPECT_EQ(o.layout.wrap, 3);
  EXPECT_EQ(o.layout.maxSize, 900);
  EXPECT_EQ(o.layout.perFile, 5);
  EXPECT_TRUE(Parse({"a.png"}).layout.IsDefault());

  // The colour forms, each as the user may write it.
  struct Colour {
    const char* text;
    std::optional<Rgba> value;
  } colours[] = {
      {"#ff8000", Rgba{255, 128, 0, 255}},
      {"10, 20,30", Rgba{10, 20, 30, 255}},
      {"RebeccaPurple", Rgba{102, 51, 153, 255}},
      {"TRANSPARENT", Rgba{0, 0, 0, 0}},
      {"#ff800", std::nullopt},
      {"#gg0000", std::nullopt},
      {"1,2", std::nullopt},
      {"1,2,3,4", std::nullopt},
      {"-1,2,3", std::nullopt},
      {"", std::nullopt},
      {"notacolour", std::nullopt},
  };
  // An empty value means the text must be refused, so one comparison covers good and bad forms.
  // The good ones include spaces after commas and names in any mix of capitals; six hex digits or
  // three numbers give full alpha.
  for (const auto& c : colours) EXPECT_EQ(ParseColour(c.text), c.value) << c.text;
  for (const auto& c : colours) {
    if (c.value) {
      // The name made for a colour need not be the text it came from, but it must read back as the
      // same colour, alpha included.
      EXPECT_EQ(ParseColour(ColourName(*c.value)), c.value) << c.text;
    }
  }
}

TEST(ParseCommandLine, ReadsTheShapeOptionsAndRefusesWhatTheyDoNotTake) {
  // Sizes are taken with a capital X too, "--gap 3,12" sets the horizontal gap and then the
  // vertical one, and a size given to --fit selects the box mode instead of a named one.
  const CliOptions o =
      Parse({"--cell", "300X200", "--valign", "end", "--cell-fill", "--size", "1080x1080",
             "--align-rows", "centre", "--gap", "3,12", "--fit", "640x480", "--map", "m.css",
             "--map-format", "texturepacker", "a.png"});
  ASSERT_EQ(o.action, Action::kJoin) << o.error;
  EXPECT_EQ(o.layout.cell, (jx::PixelSize{300, 200}));
  EXPECT_FALSE(o.layout.cellAuto);
  EXPECT_EQ(o.layout.alongAlign, Align::kEnd);
  EXPECT_TRUE(o.layout.cellFill);
  EXPECT_EQ(o.layout.size, (jx::PixelSize{1080, 1080}));
  EXPECT_EQ(o.layout.alignRows, Align::kCentre);
  EXPECT_EQ(o.layout.GapX(), 3);
  EXPECT_EQ(o.layout.GapY(), 12);
  EXPECT_EQ(o.layout.fit, FitMode::kBox);
  EXPECT_EQ(o.layout.fitBox, (jx::PixelSize{640, 480}));
  EXPECT_EQ(o.mapFile, "m.css");
  EXPECT_EQ(o.layout.mapFormat, jx::MapFormat::kTexturePacker);
  EXPECT_TRUE(Parse({"--cell", "auto", "a.png"}).layout.cellAuto);
  // One number is both gaps, as it always was.
  const CliOptions one = Parse({"--gap", "7", "a.png"});
  EXPECT_EQ(one.layout.GapY(), 7);
  // The field stays at -1, which marks it as not given, and GapY() then falls back to the single
  // gap of 7.
  EXPECT_EQ(one.layout.gapY, -1);
  EXPECT_EQ(Parse({"--justify", "1920", "a.png"}).layout.justify, 1920);

  // Pairs need both numbers, sides start at 1, and 65536 is one too many. In the last row each
  // option is of a kind accepted on its own above; it is the two together that are refused.
  const std::vector<std::vector<std::string>> bad = {
      {"--cell", "300"},
      {"--cell", "0x10"},
      {"--cell", "x"},
      {"--cell", "65536x2"},
      {"--size", "10x"},
      {"--size", "-3x4"},
      {"--size", "auto"},
      {"--gap", "1,"},
      {"--gap", ",2"},
      {"--gap", "1,2,3"},
      {"--gap", "65536"},
      {"--fit", "2x0"},
      {"--justify", "0"},
      {"--justify", "65536"},
      {"--valign", "middle"},
      {"--align-rows", "left"},
      {"--map-format", "xml"},
      {"--map", ""},
      {"--cell", "auto", "--justify", "100"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> run = args;
    // A picture is added so that the refusal cannot come from a lack of files.
    run.push_back("a.png");
    const CliOptions refused = Parse(run);
    EXPECT_EQ(refused.action, Action::kUsageError) << args[0] << " " << args.back();
    EXPECT_FALSE(refused.error.empty());
  }
}

}  // namespace
}  // namespace jx::cli
