// The options are declared once: a made-up option reaches the parser, --help, the completions
// and the settings with nothing but its declaration, and the manual page and the sources agree
// with the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "TempDir.h"
#include "cli/CliOptions.h"
#include "cli/OptionTexts.h"
#include "join/options/OptionTable.h"

namespace jx::cli {
namespace {

using options::Option;
using options::Panel;
using options::RunOptions;
using options::ValueKind;

// The real table with one option more, which sets the gap.
std::vector<Option> TableWithMadeUpOption() {
  // A copy, so the real table stays without the made-up option and can still be asked to refuse
  // it.
  std::vector<Option> table(options::TheOptions().begin(), options::TheOptions().end());
  // read and write are inverses on layout.gap, an existing field, so the option needs no storage
  // of its own. The comma expression in read assigns the number and then returns true for success.
  table.push_back({.name = "frobnicate",
                   .letter = 'F',
                   .kind = ValueKind::kCount,
                   .placeholder = "TIMES",
                   .low = 2,
                   .high = 9,
                   .help = "frobnicate every picture TIMES times",
                   .summary = "frobnicate the pictures",
                   .needs = "a count",
                   .settingsKey = "LayoutFrobnicate",
                   .panel = Panel::kLayout,
                   .read = [](RunOptions& o, const options::Value& v,
                              std::string&) { return o.layout.gap = v.number, true; },
                   .write = [](const RunOptions& o) { return std::to_string(o.layout.gap); }});
  return table;
}

// Collects what the command prints on its standard output. Its exit status is dropped, and a pipe
// that cannot be opened gives an empty string, so callers notice a failure only by the text.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(OptionTable, AMadeUpOptionReachesEveryFrontFromItsDeclaration) {
  const std::vector<Option> table = TableWithMadeUpOption();
  // An empty stream stands in for standard input, so the parser has nothing to read but its
  // arguments.
  std::istringstream none;

  // The parser, in every spelling, with the range checked.
  EXPECT_EQ(ParseCommandLine({"--frobnicate", "5", "a.png"}, none, table).layout.gap, 5);
  EXPECT_EQ(ParseCommandLine({"--frobnicate=9", "a.png"}, none, table).layout.gap, 9);
  EXPECT_EQ(ParseCommandLine({"-F", "2", "a.png"}, none, table).layout.gap, 2);
  // 1 is just under the declared low of 2. The message is built from the declaration's range and
  // quotes the rejected text.
  const CliOptions low = ParseCommandLine({"--frobnicate", "1"}, none, table);
  EXPECT_EQ(low.error, "--frobnicate takes a whole number from 2 to 9, not \"1\"");
  // The words after "needs" come from the option's .needs field.
  EXPECT_EQ(ParseCommandLine({"-F"}, none, table).error, "-F needs a count");
  EXPECT_EQ(ParseCommandLine({"--frobnicate", "5"}, none).action,
            CliOptions::Action::kUsageError);  // the real table does not know it

  // --help.
  const std::string help = HelpText(table);
  EXPECT_NE(help.find("  -F, --frobnicate TIMES    frobnicate every picture TIMES times\n"),
            std::string::npos)
      << help;

  // The completions, asked through the shells themselves.
  test::TempDir dir;
  for (const char* shell : {"bash", "zsh", "fish"}) {
    // Each stream closes at the end of the statement, so the scripts are complete on disk before a
    // shell sources them.
    std::ofstream(dir.file(shell)) << CompletionScript(shell, table);
  }
  // bash passes the argument after the command text as $0, here the script's path. Setting
  // COMP_WORDS and COMP_CWORD by hand imitates a Tab press on word 1, and the function leaves its
  // matches in COMPREPLY.
  const std::string bash =
      Output("bash -c 'source \"$0\"; COMP_WORDS=(juxtaplex-join --frob); "
          "COMP_CWORD=1; _juxtaplex_join; echo \"${COMPREPLY[@]}\"' " +
          dir.file("bash"));
  EXPECT_EQ(bash, "--frobnicate\n");
  // complete -C prints each candidate with a tab and its description, and cut keeps the candidate.
  EXPECT_EQ(Output("fish -c \"source '" + dir.file("fish") +
                "'; complete -C 'juxtaplex-join --frob'\" | cut -f1"),
            "--frobnicate\n");
  EXPECT_NE(CompletionScript("zsh", table).find("{--frobnicate=,-F+}'[frobnicate the pictures]:TIMES'"),
            std::string::npos);
  // zsh -n parses the script without running it, so this checks the syntax. The text check above
  // covers the content.
  EXPECT_EQ(std::system(("zsh -n " + dir.file("zsh")).c_str()), 0);

  // The settings, read and written under its key; a value out of range keeps the default.
  std::map<std::string, std::string> stored{{"LayoutFrobnicate", "7"}};
  // Captures stored by reference, so the change to "10" further down is seen by the second
  // reading.
  const auto lookup = [&](const char* key) -> std::optional<std::string> {
    const auto it = stored.find(key);
    return it == stored.end() ? std::nullopt : std::optional(it->second);
  };
  RunOptions read;
  options::ReadSettings(table, Panel::kLayout, lookup, read);
  EXPECT_EQ(read.layout.gap, 7);
  stored["LayoutFrobnicate"] = "10";
  // A new object is needed here: read already holds 7, which would hide whether the rejected value
  // left the default alone.
  RunOptions unread;
  options::ReadSettings(table, Panel::kLayout, lookup, unread);
  // 10 is one above the declared high of 9, so the setting is ignored and gap keeps its initial 0.
  EXPECT_EQ(unread.layout.gap, 0);
  std::map<std::string, std::string> written;
  read.layout.gap = 4;
  options::WriteSettings(table, Panel::kLayout, read,
                         [&](const char* key, const std::string& text) { written[key] = text; });
  EXPECT_EQ(written["LayoutFrobnicate"], "4");
}

TEST(OptionTable, SettingsGiveBackWhatTheyStored) {
  // A field left at its default would compare equal even if it had never been stored, so an option
  // is tested here only by giving it another value.
  RunOptions choices;
  choices.quality = 42;
  choices.lossless = true;
  choices.layout.align = Align::kEnd;
  choices.layout.gap = 12;
  choices.layout.margin = 3;
  choices.layout.background = Rgba{1, 2, 3, 4};
  choices.layout.fit = FitMode::kPixels;
  choices.layout.fitPixels = 480;
  choices.layout.wrap = 5;
  choices.layout.maxSize = 9000;
  choices.layout.perFile = 7;
  choices.layout.stitch = true;
  choices.layout.colourSpace = ColourSpaceChoice::kNone;
  // Both panels write into one map, so two options sharing a key would overwrite each other and
  // fail the comparison.
  std::map<std::string, std::string> store;
  for (const Panel panel : {Panel::kLayout, Panel::kOutput}) {
    options::WriteSettings(options::TheOptions(), panel, choices,
                           [&](const char* key, const std::string& text) { store[key] = text; });
  }
  RunOptions back;
  for (const Panel panel : {Panel::kLayout, Panel::kOutput}) {
    // Both passes fill the same object, so reading one panel must leave the fields of the other as
    // they are.
    options::ReadSettings(
        options::TheOptions(), panel,
        [&](const char* key) -> std::optional<std::string> {
          const auto it = store.find(key);
          return it == store.end() ? std::nullopt : std::optional(it->second);
        },
        back);
  }
  EXPECT_EQ(back.layout, choices.layout);
  EXPECT_EQ(back.quality, 42);
  EXPECT_TRUE(back.lossless);
  // The keys and forms that settings files already hold.
  EXPECT_EQ(store["LayoutStitch"], "1");
  EXPECT_EQ(store["OutputLossless"], "1");
  // The fit mode and its pixel count share one key: kPixels with 480 is stored as the bare number,
  // and reading it restores both fields.
  EXPECT_EQ(store["LayoutFit"], "480");
  EXPECT_EQ(store["LayoutAlign"], "end");
}

// The flags the manual page's OPTIONS section describes.
std::set<std::string> ManualFlags() {
  // If the page cannot be opened, the set stays empty and the test then reports every flag of the
  // table as missing.
  std::ifstream page(JX_SOURCE_DIR "/src/cli/juxtaplex-join.1");
  std::set<std::string> flags;
  std::string line;
  bool inOptions = false, afterTp = false;
  // Matches a long flag anywhere, but a single letter only at the start of the text or after white
  // space, so the hyphen inside a compound word is not taken for a flag.
  const std::regex flag(R"(--[a-z][a-z-]*|(?:^|\s)-[A-Za-z]\b)");
  while (std::getline(page, line)) {
    // Any section heading switches the state, so reading stops at the one after OPTIONS.
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    if (inOptions && afterTp) {
      // The page writes a hyphen as \- and changes fonts with \fB, \fI and \fR. Turning the font
      // marks into spaces gives a short flag the space its pattern needs: \fB\-v\fR becomes " -v
      // ".
      std::string plain = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      plain = std::regex_replace(plain, std::regex(R"(\\f[BIR])"), " ");
      for (std::sregex_iterator it(plain.begin(), plain.end(), flag), end; it != end; ++it) {
        std::string word = it->str();
        // The match for a short flag includes the white space before it, which is cut off here.
        word.erase(0, word.find('-'));
        flags.insert(word);
      }
    }
    // Set after the line has been used, so it holds for the next line alone. That line is the tag
    // of a .TP paragraph, and flags mentioned in the description below it are not collected.
    afterTp = line == ".TP";
  }
  return flags;
}

TEST(OptionTable, TheManualPageDescribesEveryOptionAndNoOther) {
  // Aliases and letters count as flags too, so the page has to name each spelling. Comparing the
  // sets both ways finds options without a description as well as descriptions without an option.
  std::set<std::string> table;
  for (const Option& option : options::TheOptions()) {
    table.insert(options::FlagOf(option));
    if (option.alias) table.insert(std::string("--") + option.alias);
    if (option.letter) table.insert(std::string("-") + option.letter);
  }
  const std::set<std::string> manual = ManualFlags();
  for (const std::string& flag : table)
    EXPECT_TRUE(manual.count(flag)) << "not in the manual: " << flag;
  for (const std::string& flag : manual)
    EXPECT_TRUE(table.count(flag)) << "not an option: " << flag;
}

TEST(OptionTable, NoSourceButTheTableNamesAFlag) {
  namespace fs = std::filesystem;
  const fs::path sources = JX_SOURCE_DIR "/src";
  // Written without an extension and compared with each file's folder and stem, so the table's
  // header and source are both passed over.
  const fs::path table = sources / "join/options/OptionTable";
  for (const Option& option : options::TheOptions()) {
    // The window's program has a --help and --version of its own.
    const bool windowHasIt =
        option.role == options::Role::kHelp || option.role == options::Role::kVersion;
    std::vector<std::string> names{option.name};
    if (option.alias) names.push_back(option.alias);
    for (const std::string& name : names) {
      // The lookahead keeps a name from matching inside a longer one: --map is not found in
      // --map-format.
      const std::regex flag("--" + name + "(?![a-z-])");
      for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        if (entry.path().parent_path() / entry.path().stem() == table) continue;
        if (windowHasIt && entry.path().string().find("/src/window/") != std::string::npos) {
          continue;
        }
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string body = text.str();
        // The whole text is searched, comments included, so even a remark that spells out a flag
        // fails the test.
        EXPECT_FALSE(std::regex_search(body, flag))
            << entry.path() << " names --" << name << "; say it in the table of options";
      }
    }
  }
}

TEST(OptionTable, HelpNamesEveryOptionInLinesThatFitATerminal) {
  const std::string help = HelpText();
  for (const Option& option : options::TheOptions()) {
    // The leading spaces and the letter are part of the search, so the option must begin an entry
    // and not merely be mentioned in another's help.
    EXPECT_NE(
        help.find("  " +
                  std::string(option.letter ? "-" + std::string(1, option.letter) + ", " : "") +
                  options::FlagOf(option)),
        std::string::npos)
        << option.name;
  }
  std::istringstream lines(help);
  // size() counts bytes, so a character outside ASCII would use up more than one of the 80.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace jx::cli
