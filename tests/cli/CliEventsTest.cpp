/*
 * Checks the command line's progress and error output, and the step from parsed options to a join
 * request. The event tests give CliEvents two temporary files in place of standard output and
 * standard error, call its handlers as a join would, then read the files back and compare the
 * text. The last flag passed to CliEvents decides whether a progress bar is drawn. The options
 * test needs no streams of that kind: it parses a list of arguments and inspects the resulting
 * request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "cli/CliEvents.h"
#include "cli/CliOptions.h"
#include "platform/core/BuildSettings.h"

namespace jx::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Flushes first so that buffered output is seen, then reads from the start. The position ends at
// the end of the file, so later output is appended and a second call returns the earlier text as
// well.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// The files are deleted when they close, so this must outlive the CliEvents that writes to them.
struct Terminal {
  JoinRequest request;
  File out{std::tmpfile()};
  File err{std::tmpfile()};
};

TEST(CliEvents, DrawsABarOnlyWhenAskedAndKeepsMessagesApart) {
  Terminal t;
  t.request.inputs = {"/in/first.png", "/in/a\x1b[2Jb.jpg"};
  {
    CliEvents events(t.request, t.out.get(), t.err.get(), true);
    // The index counts from zero: 1 of 4 is the second input, shown as 50%.
    events.PictureStarted(1, 4);
    const std::string bar = Contents(t.err.get());
    EXPECT_NE(bar.find(" 50% Processing: a?[2Jb.jpg"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("\x1b[2J"), std::string::npos);  // no control sequence from a file name
    const auto hashes = std::count(bar.begin(), bar.end(), '#');
    // The count covers the whole text, so a file name with another dot in it would need a larger
    // correction.
    const auto dots = std::count(bar.begin(), bar.end(), '.') - 1;  // the one in ".jpg"
    EXPECT_GT(hashes, 0);
    EXPECT_EQ(hashes, dots) << bar;  // half full
    events.FileWritten("./joined.jpg");
    events.Message("No files added.");
    events.Done();
  }
  // An exact match, which also proves that neither the bar nor the message reached standard
  // output.
  EXPECT_EQ(Contents(t.out.get()), "./joined.jpg\nDone.\n");
  const std::string err = Contents(t.err.get());
  EXPECT_NE(err.find("\r\033[K"), std::string::npos);  // the bar cleared first
  EXPECT_NE(err.find("No files added.\n"), std::string::npos);

  // The same event with the flag off must write nothing at all.
  Terminal piped;
  piped.request.inputs = {"a.jpg"};
  CliEvents quiet(piped.request, piped.out.get(), piped.err.get(), false);
  quiet.PictureStarted(0, 1);
  EXPECT_EQ(Contents(piped.err.get()), "");
}

TEST(CliEvents, ReportsNameTheRoutineAndTheStepOfTheStage) {
  Terminal t;
  CliEvents events(t.request, t.out.get(), t.err.get(), false);
  // The stage selects the line number in the report: kProbe gives 138 here, kLoad gives 220 below.
  events.Failed({Stage::kProbe, 0, 0, 0, RuntimeError(53, "Juxtaplex", "File not found (x.jpg)")});
  EXPECT_EQ(Contents(t.err.get()),
            "Application Error: File not found (x.jpg)\n"
            "in Juxtaplex2017/04/05.modJoinImages.JoinImages at line 138\n\n"
            "Please email screenshot of this message to " +
                std::string(settings::kSupportEmail) + "\n");
  EXPECT_EQ(events.ReportCount(), 1);

  // The codec's own words, when known, on the line after the description.
  Terminal damaged;
  CliEvents more(damaged.request, damaged.out.get(), damaged.err.get(), false);
  more.Failed(
      {Stage::kLoad, 0, 0, 0,
       RuntimeError(481, "Juxtaplex", "Invalid picture (x.png)").WithReason("IDAT: CRC error")});
  const std::string text = Contents(damaged.err.get());
  // Cuts the text before the line starting with "in ", leaving the description and the reason to
  // compare exactly.
  EXPECT_EQ(text.substr(0, text.find("\nin ")),
            "Application Error: Invalid picture (x.png)\nReason: IDAT: CRC error");
  EXPECT_NE(text.find("at line 220"), std::string::npos) << text;
}

TEST(CliOptions, TheRequestTakesEveryChoice) {
  // The lambda keeps the empty input stream local and lets the options be const.
  const CliOptions o = [] {
    std::istringstream none;
    return ParseCommandLine({"-v", "-r", "25", "--gap", "4", "--quality", "70", "--lossless", "-o",
                             "/tmp", "a.webp", "b.png"},
                            none);
  }();
  const JoinRequest r = RequestFromOptions(o);
  EXPECT_EQ(r.inputs, (std::vector<std::string>{"a.webp", "b.png"}));
  EXPECT_TRUE(r.vertical);
  EXPECT_TRUE(r.reduced);
  EXPECT_EQ(r.percent, 25);
  EXPECT_EQ(r.choices.gap, 4);
  EXPECT_EQ(r.quality, 70);
  EXPECT_TRUE(r.lossless);
  // The -o argument names just a folder, so the file name is supplied by the program.
  EXPECT_EQ(r.outputFile, "/tmp/joined.webp");
  EXPECT_FALSE(r.toStandardOutput);
}

}  // namespace
}  // namespace jx::cli
