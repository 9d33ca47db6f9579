/*
 * Checks the step that turns a list of pictures and a folder into a joined file: how the output is
 * named, when a run is refused, and what the user is told at the end. The tests drive StartJoining
 * through a fake host and a fake picture source, while the output goes to a real temporary folder.
 * The fake host records messages, pointer changes and progress in order, so a test can check both
 * the returned outcome and the state the window is left in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileSizeLimit.h"
#include "JoinFakes.h"
#include "TempDir.h"
#include "join/host/StartJoining.h"

namespace jx {
namespace {

namespace fs = std::filesystem;
using Status = JoinRequestOutcome::Status;

// Only the text after the last dot of the file name counts, with its case kept: a.tar.gz gives gz
// and a.JPG gives JPG. With no dot, or nothing after it, the name falls back to bmp.
TEST(OutputFileName, FolderJoinedAndTheExtensionOfItemOnesFileName) {
  struct Case {
    const char* folder;
    const char* item1;
    const char* name;
  } cases[] = {
      {"/out/", "/pics/a.JPG", "/out/joined.JPG"},
      {"/out", "/pics/a.JPG", "/out/joined.JPG"},  // inside the folder, not beside it
      {"/out", "/pics/a.tar.gz", "/out/joined.gz"},
      {"/out", "/home/me/my.pics/photo", "/out/joined.bmp"},  // folders never give the extension
      {"/out", "/pics/noextension", "/out/joined.bmp"},
      {"/out", "/pics/endsindot.", "/out/joined.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputFileName(c.folder, c.item1), c.name) << c.item1;
}

// Fresh fakes and an empty output folder for one run. The host already points at that folder, so a
// test changes only what it is about.
struct Request {
  test::FakeHost host;
  test::FakeSource source;
  test::TempDir dir;
  Request() { host.folder = dir.path().string(); }
  // Makes the picture known to the source and lists it in the host. A test that needs an
  // unreadable item, or another size than 4 by 3, fills host.items itself.
  void Item(const std::string& name, test::Rgb c = {9, 9, 9}) {
    source.Add(name, 4, 3, c);
    host.items.push_back(name);
  }
  JoinRequestOutcome Start() { return StartJoining(host, source); }
  bool Empty() const { return fs::is_empty(dir.path()); }
};

TEST(StartJoining, AnEmptyListIsRefusedBeforeTheFolderIsLookedAt) {
  Request r;
  const auto outcome = r.Start();
  EXPECT_EQ(outcome.status, Status::kNoFiles);
  EXPECT_EQ(r.host.messages, std::vector<std::string>{"No files added."});
  EXPECT_FALSE(r.host.folderRead);
  EXPECT_TRUE(r.host.pointer.empty());
}

TEST(StartJoining, AMissingFolderIsRefused) {
  Request r;
  r.Item("/pics/a.bmp");
  // A path that exists but is a regular file must be refused like a missing one; its size is
  // checked at the end to show it was not overwritten.
  std::ofstream(r.dir.file("afile")) << "x";
  for (const std::string& folder : {std::string(), r.dir.file("missing"), r.dir.file("afile")}) {
    r.host.folder = folder;
    // Messages pile up in the host across runs, so each folder starts from none. The pointer
    // record is not cleared, so the check after the loop covers all the runs.
    r.host.messages.clear();
    EXPECT_EQ(r.Start().status, Status::kNoFolder) << folder;
    EXPECT_EQ(r.host.messages,
              std::vector<std::string>{"Folder does not exist. Please select another folder."});
  }
  EXPECT_TRUE(r.host.pointer.empty());
  EXPECT_EQ(fs::file_size(r.dir.file("afile")), 1u);
}

TEST(StartJoining, RunsTheJoinAndReturnsTheWindowToIdle) {
  Request r;
  r.Item("/pics/photo.JPG");
  r.Item("/pics/b.gif");
  const auto outcome = r.Start();
  EXPECT_EQ(outcome.status, Status::kJoined);
  // The first item decides the extension, so the .gif after it has no say.
  EXPECT_EQ(outcome.outputFile, r.dir.file("joined.JPG"));
  EXPECT_EQ(outcome.filesWritten, std::vector<std::string>{r.dir.file("joined.JPG")});
  EXPECT_TRUE(fs::exists(r.dir.file("joined.JPG")));
  EXPECT_EQ(r.host.messages, std::vector<std::string>{"Done."});
  // Fatal on failure, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(r.host.pointer.empty());
  EXPECT_TRUE(r.host.pointer.front());
  EXPECT_FALSE(r.host.pointer.back());
  EXPECT_EQ(r.host.progress.back(), (std::pair<double, std::string>{0.0, "Progress Bar"}));
  EXPECT_TRUE(r.host.reports.empty());
}

TEST(StartJoining, AHostMayChooseTheExtension) {
  Request r;
  r.Item("/pics/photo.jpg");
  // Given without a dot, and it wins over the first item's jpg.
  r.host.extension = "png";
  const auto outcome = r.Start();
  EXPECT_EQ(outcome.outputFile, r.dir.file("joined.png"));
  EXPECT_EQ(r.host.written, std::vector<std::string>{r.dir.file("joined.png")});
}

// Two pictures 4 wide make 8 side by side and 4 when stacked, so the width of the file tells which
// join ran. With neither option the run still ends with "Done." and an idle progress bar, but
// leaves no file.
TEST(StartJoining, LayoutDecidesTheJoinAndNeitherRunsNone) {
  struct Case {
    bool horizontal, vertical;
    Status status;
    std::int32_t width;  // of the output; 0 for none
  } cases[] = {
      {true, false, Status::kJoined, 8},
      {false, true, Status::kJoined, 4},
      {true, true, Status::kJoined, 4},  // the vertical option is tested first
      {false, false, Status::kNoLayout, 0},
  };
  for (const auto& c : cases) {
    Request r;
    r.Item("a.bmp");
    r.Item("b.bmp");
    r.host.horizontal = c.horizontal;
    r.host.vertical = c.vertical;
    EXPECT_EQ(r.Start().status, c.status);
    EXPECT_EQ(r.host.messages, std::vector<std::string>{"Done."});
    EXPECT_EQ(r.host.progress.back().second, "Progress Bar");
    const auto file = test::BmpFile::Read(r.dir.file("joined.bmp"));
    EXPECT_EQ(file ? file->width : 0, c.width);
  }
}

// The items are listed but unknown to the source, so both fail. kJoined therefore means that the
// run went through, not that a file exists; callers must look at failures or filesWritten.
TEST(StartJoining, ARunThatWritesNothingSaysSoInsteadOfDone) {
  Request r;
  r.host.items = {"gone.bmp", "gone2.bmp"};
  const auto outcome = r.Start();
  EXPECT_EQ(outcome.status, Status::kJoined);
  EXPECT_EQ(outcome.failures, 2);
  EXPECT_EQ(r.host.messages, std::vector<std::string>{"Nothing was written."});
  EXPECT_FALSE(r.host.pointer.back());
  EXPECT_EQ(r.host.progress.back().first, 0.0);
  EXPECT_TRUE(r.Empty());
}

TEST(StartJoining, APictureLargerThanTheOutputHoldsIsRefusedWithoutDone) {
  Request r;
  r.Item("/pics/a.webp");
  // The first item's .webp sets the output format and with it the 16383 limit, which the second
  // picture's width of 65536 breaks. The message names the picture without its folder.
  r.source.Add("/pics/wide.png", 65536, 23, {1, 2, 3});
  r.host.items.push_back("/pics/wide.png");
  const auto outcome = r.Start();
  EXPECT_EQ(outcome.status, Status::kRefusedSize);
  EXPECT_EQ(r.host.messages, std::vector<std::string>{"wide.png is 65536 by 23 pixels, but a WebP "
                                                      "holds at most 16383 pixels a side."});
  EXPECT_EQ(r.source.loads, 0);  // nothing decoded
  EXPECT_TRUE(r.Empty());
  EXPECT_FALSE(r.host.pointer.back());
  EXPECT_EQ(r.host.progress.back(), (std::pair<double, std::string>{0.0, "Progress Bar"}));
}

// At 24 bits a pixel, a part 4 by 300 takes about 3,600 bytes and fits the limit of 8000, while
// one 400 by 300 takes about 360,000 and does not. The case 4, 400, 4 shows that a failed part
// does not end the run: the third is still written, giving 2 of 3.
TEST(StartJoining, AFailedWriteEndsWithWhatWasWrittenInsteadOfDone) {
  struct Case {
    std::vector<std::int32_t> widths;  // one picture a part
    const char* end;
    std::size_t written;
  } cases[] = {
      {{400}, "Nothing was written.", 0},
      {{400, 400}, "Nothing was written.", 0},
      {{4, 400}, "Only 1 of 2 files were written.", 1},
      {{4, 400, 4}, "Only 2 of 3 files were written.", 2},
      {{4, 4}, "Done.", 2},
  };
  for (const auto& c : cases) {
    Request r;
    // One picture to a file, so each width in the case stands for one output file.
    r.host.layout.perFile = 1;
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      const std::string name = "p" + std::to_string(i) + ".bmp";
      r.source.Add(name, c.widths[i], 300, {9, 9, 9});
      r.host.items.push_back(name);
    }
    // Declared outside the block so that the limit is gone before the checks below run.
    JoinRequestOutcome outcome;
    {
      const test::FileSizeLimit full(8000);  // as a disk with room for the small parts only
      outcome = r.Start();
    }
    EXPECT_EQ(outcome.status, Status::kJoined);
    EXPECT_EQ(outcome.filesWritten.size(), c.written) << c.end;
    EXPECT_EQ(r.host.messages, std::vector<std::string>{c.end});
  }
}

// A busy host is left wholly untouched, pointer included. A stopped run has already changed the
// pointer, so it must set it back, and it leaves neither a message nor a partial file.
TEST(StartJoining, DoesNothingWhileBusyAndSaysNoDoneAfterAStop) {
  Request busy;
  busy.Item("a.bmp");
  busy.host.busy = true;
  EXPECT_EQ(busy.Start().status, Status::kBusy);
  EXPECT_TRUE(busy.host.messages.empty());
  EXPECT_TRUE(busy.host.pointer.empty());
  EXPECT_TRUE(busy.Empty());

  Request stopped;
  stopped.Item("a.bmp");
  stopped.host.stopAtEvent = 1;
  EXPECT_EQ(stopped.Start().status, Status::kStopped);
  EXPECT_TRUE(stopped.host.messages.empty());
  EXPECT_FALSE(stopped.host.pointer.back());
  EXPECT_TRUE(stopped.Empty());
}

}  // namespace
}  // namespace jx
