// The window's command line: options, files in order, relative paths made absolute.
#include <gtest/gtest.h>

#include "window/CommandLine.h"
#include "window/HelpChoice.h"

namespace {

using jx::window::ParseWindowCommandLine;
using Paths = std::vector<std::string>;

// Each case is resolved against /home/u, which need not exist. Dot segments and a trailing slash
// are removed from the text: "../d.bmp" gives /home/d.bmp.
TEST(WindowCommandLine, FilesKeepTheirOrderAndBecomeAbsolute) {
  struct Case {
    Paths args;
    Paths files;
  };
  const Case cases[] = {
      {{}, {}},
      {{"b.jpg", "/p/a.png", "sub"}, {"/home/u/b.jpg", "/p/a.png", "/home/u/sub"}},
      {{"./x/../c.gif", "../d.bmp"}, {"/home/u/c.gif", "/home/d.bmp"}},
      {{"folder/"}, {"/home/u/folder"}},
      {{"/"}, {"/"}},
      // After "--" every argument is a file, a leading "-" too.
      {{"--", "-odd.jpg", "--new-window"}, {"/home/u/-odd.jpg", "/home/u/--new-window"}},
      // A name that is not UTF-8 keeps its bytes.
      {{"caf\xe9.jpg"}, {"/home/u/caf\xe9.jpg"}},
  };
  for (const Case& c : cases) {
    const auto line = ParseWindowCommandLine(c.args, "/home/u");
    // The arguments are printed on failure, as the loop would not tell which case it was.
    EXPECT_EQ(line.files, c.files) << ::testing::PrintToString(c.args);
    EXPECT_TRUE(line.error.empty());
    EXPECT_FALSE(line.newWindow);
  }
}

// Options may stand between files without disturbing their order.
TEST(WindowCommandLine, Options) {
  auto line = ParseWindowCommandLine({"a.jpg", "--new-window", "b.jpg"}, "/w");
  EXPECT_TRUE(line.newWindow);
  EXPECT_EQ(line.files, (Paths{"/w/a.jpg", "/w/b.jpg"}));
  EXPECT_TRUE(ParseWindowCommandLine({"--help"}, "/w").help);
  EXPECT_TRUE(ParseWindowCommandLine({"-V"}, "/w").version);
  // The error names the argument exactly as it was typed.
  line = ParseWindowCommandLine({"--bogus", "a.jpg"}, "/w");
  EXPECT_EQ(line.error, "unknown option: --bogus");
  // A lone "-" is a file's name.
  EXPECT_EQ(ParseWindowCommandLine({"-"}, "/w").files, Paths{"/w/-"});
  EXPECT_NE(jx::window::WindowUsage("/opt/x/share/juxtaplex").find("/opt/x/share/juxtaplex"),
            std::string::npos);
  // With no sample folder to name, the usage text leaves out its passage on sample pictures.
  EXPECT_EQ(jx::window::WindowUsage("").find("Sample pictures"), std::string::npos);
}

// The home page counts as named when it is neither empty nor equal to the placeholder. The last
// argument tells whether there is a manual, which matters only when no home page was named.
TEST(HelpChoice, HomePageOnlyWhenThePackagerNamedOne) {
  using jx::window::ChooseHelp;
  using jx::window::HelpShows;
  const std::string placeholder = "https://www.example.test/";
  // An address equal to the placeholder falls back to the manual, or to a message where there is
  // none.
  EXPECT_EQ(ChooseHelp(placeholder, placeholder, true), HelpShows::kManual);
  EXPECT_EQ(ChooseHelp(placeholder, placeholder, false), HelpShows::kMessage);
  EXPECT_EQ(ChooseHelp("", placeholder, false), HelpShows::kMessage);
  EXPECT_EQ(ChooseHelp("https://juxtaplex.org/", placeholder, true), HelpShows::kHomePage);
  EXPECT_EQ(ChooseHelp("https://juxtaplex.org/", placeholder, false), HelpShows::kHomePage);
}

}  // namespace
