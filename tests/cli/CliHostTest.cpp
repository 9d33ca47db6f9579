/*
 * Checks a CliHost through two temporary files that stand for standard output and standard error,
 * so what it prints can be read back and compared exactly. Each test builds a Terminal, hands its
 * options, streams and stop flag to a host, calls the host and then looks at the streams or at the
 * values it returns. The Terminal is declared before the host in each test, so the streams and the
 * flag outlive the host that uses them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliHost.h"
#include "platform/core/BuildSettings.h"

namespace jx::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reading starts at the beginning, so a second call returns the earlier text again along with
// whatever was added. It stops at the end of the file, where the next write then lands.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

struct Terminal {
  CliOptions options;
  File out{std::tmpfile()};
  File err{std::tmpfile()};
  std::atomic<bool> stop{false};
};

TEST(CliHost, DrawsABarOnlyWhenAskedAndKeepsMessagesApart) {
  Terminal t;
  {
    CliHost host(t.options, t.out.get(), t.err.get(), true, t.stop);
    host.SetProgress(50.0, "Processing: a\x1b[2Jb.jpg");
    const std::string bar = Contents(t.err.get());
    EXPECT_NE(bar.find(" 50% Processing: a?[2Jb.jpg"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("\x1b[2J"), std::string::npos);  // no control sequence from a file name
    const auto hashes = std::count(bar.begin(), bar.end(), '#');
    const auto dots = std::count(bar.begin(), bar.end(), '.') - 1;  // the one in ".jpg"
    EXPECT_GT(hashes, 0);
    EXPECT_EQ(hashes, dots) << bar;  // half full
    host.ShowMessage("Done.");
    host.ShowMessage("No files added.");
    host.FileWritten("./joined.jpg");
  }
  // The result's path and the closing word go to output, while "No files added." goes to the error
  // stream.
  EXPECT_EQ(Contents(t.out.get()), "Done.\n./joined.jpg\n");
  const std::string err = Contents(t.err.get());
  EXPECT_NE(err.find("\r\033[KNo files added.\n"), std::string::npos);  // the bar cleared first

  Terminal piped;
  CliHost quiet(piped.options, piped.out.get(), piped.err.get(), false, piped.stop);
  quiet.SetProgress(50.0, "Processing: a.jpg");
  EXPECT_EQ(Contents(piped.err.get()), "");
  EXPECT_FALSE(quiet.StopRequested());
  // The flag is changed after the host was built, so this holds only if the host looks at the
  // caller's flag and not at a copy.
  piped.stop = true;
  EXPECT_TRUE(quiet.StopRequested());
}

TEST(CliHost, ReportsNameTheRoutineAndTheStep) {
  Terminal t;
  CliHost host(t.options, t.out.get(), t.err.get(), false, t.stop);
  host.Reports().Report(
      ErrorReport{53, "Juxtaplex", "File not found (x.jpg)", "modJoinImages.JoinImages", 138});
  EXPECT_EQ(Contents(t.err.get()),
            "Application Error: File not found (x.jpg)\n"
            "in Juxtaplex2017/04/05.modJoinImages.JoinImages at line 138\n\n"
            "Please email screenshot of this message to " +
                std::string(settings::kSupportEmail) + "\n");
  EXPECT_EQ(host.ReportCount(), 1);
}

TEST(CliHost, ServesTheListByPosition) {
  Terminal t;
  t.options.files = {"a.jpg", "b.png"};
  t.options.reduce = true;
  t.options.percent = 25;
  t.options.vertical = true;
  CliHost host(t.options, t.out.get(), t.err.get(), false, t.stop);
  EXPECT_EQ(host.ItemCount(), 2);
  // Positions count from 1: with two files, 2 is the last and 3 is already out of range.
  EXPECT_EQ(host.ItemText(2), "b.png");
  EXPECT_THROW(host.ItemText(3), RuntimeError);
  EXPECT_TRUE(host.ReducedSize());
  EXPECT_EQ(host.SliderValue(), 25);
  EXPECT_TRUE(host.VerticalChosen());
  EXPECT_FALSE(host.HorizontalChosen());
}

}  // namespace
}  // namespace jx::cli
