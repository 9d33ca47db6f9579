// The four ways of adding files.
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <fstream>

#include "DenyingFileSystem.h"
#include "WindowFixture.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;
using jx::services::MessageAnswer;
using jx::services::MessageButtons;

// Drives the window's buttons and drops with scripted dialog answers and compares the list with
// the expected paths. Answers are queued before the click that uses them; a dialog with no answer
// queued counts as cancelled.
class AddFiles : public jx::test::WindowFixture {
 protected:
  // The window gets this test's own file system, so that a test can deny it a folder.
  void SetUp() override { Start(files); }
  Entries Texts() const { return form->ListTexts(); }
  std::string Path(const std::string& relative) const {
    return dir.path().string() + "/" + relative;
  }
  // Makes the parent folders as needed. The content "x" is no picture's first bytes, which matters
  // to the "*" scan.
  void Touch(const std::string& relative) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative)) << "x";
  }
  // The tree R holding A and B, A holding A1 and A2, B holding B1, one picture in each.
  void MakeTree() {
    for (const char* f :
         {"R/r.jpg", "R/A/a.jpg", "R/B/b.jpg", "R/A/A1/a1.jpg", "R/A/A2/a2.jpg", "R/B/B1/b1.jpg"}) {
      Touch(f);
    }
  }
  // Queues both answers before the click, because the scan asks for the extension and the folder
  // within that one click.
  void ScanFolder(const std::string& extension, const std::string& folder) {
    services.AnswerInput(extension);
    services.AnswerFolder(folder);
    Click("PushButton4");
  }

  jx::test::DenyingFileSystem files;
};

// The picked paths go after what the list already holds, b.JPG before a.bmp as the dialog gave
// them, so nothing is sorted.
TEST_F(AddFiles, PickedFilesAreAppendedInTheDialogsOrder) {
  Fill({"/first.gif"});
  services.AnswerFiles({"/pics/b.JPG", "/pics/a.bmp"});
  Click("PushButton1");
  services.AnswerFiles({"/pics/only one.jpeg"});
  Click("PushButton1");
  Click("PushButton1");  // cancelled
  EXPECT_EQ(Texts(), (Entries{"/first.gif", "/pics/b.JPG", "/pics/a.bmp", "/pics/only one.jpeg"}));
  // The cancelled dialog is counted too, which makes three requests for two successful picks.
  ASSERT_EQ(services.FileRequests().size(), 3u);
  const auto& request = services.FileRequests()[0];
  EXPECT_EQ(request.title, "Add File(s) - Hold Ctrl to select multiple files");
  ASSERT_EQ(request.filters.size(), 3u);
  // "All pictures" comes first, so the dialog opens on it, and takes in both other filters.
  const auto& all = request.filters[0];
  EXPECT_EQ(all.caption, "All pictures");
  for (const char* pattern : {"*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.png", "*.webp", "*.heic",
                              "*.heif", "*.avif", "*.tif", "*.tiff"}) {
    EXPECT_NE(std::find(all.patterns.begin(), all.patterns.end(), pattern), all.patterns.end())
        << pattern;
  }
  EXPECT_EQ(request.filters[1].caption, "JPEG BMP GIF");
  EXPECT_EQ(request.filters[1].patterns, (Entries{"*.jpg", "*.jpeg", "*.bmp", "*.gif"}));
  EXPECT_EQ(request.filters[2].caption, "PNG");
  EXPECT_EQ(request.filters[2].patterns, (Entries{"*.png"}));
  EXPECT_TRUE(services.Messages().empty());
}

// Each level is listed in full before the next: the picture in R, then those in A and B, then
// those in A1, A2 and B1. A depth-first walk would put A1 and A2 ahead of B.
TEST_F(AddFiles, FolderScanAddsTheTreeBreadthFirst) {
  MakeTree();
  ScanFolder("jpg", Path("R"));
  EXPECT_EQ(Texts(),
            (Entries{Path("R/r.jpg"), Path("R/A/a.jpg"), Path("R/B/b.jpg"), Path("R/A/A1/a1.jpg"),
                     Path("R/A/A2/a2.jpg"), Path("R/B/B1/b1.jpg")}));
  ASSERT_EQ(services.InputRequests().size(), 1u);
  EXPECT_EQ(services.InputRequests()[0].prompt,
            "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
            "doc files, etc.)");
  EXPECT_EQ(services.InputRequests()[0].defaultText, "jpg");
  EXPECT_EQ(services.InputRequests()[0].title, "Juxtaplex");
  EXPECT_EQ(services.FolderPrompts(), Entries{"Please select folder:"});
  EXPECT_FALSE(form->IsBusy());
  EXPECT_TRUE(services.Messages().empty());
}

TEST_F(AddFiles, FolderScanSkipsTildeAndHiddenFilesAndHiddenFolders) {
  for (const char* f :
       {"S/keep.jpg", "S/~lock.jpg", "S/.hidden.jpg", "S/.kept.jpg", "S/.cache/inner.jpg",
        "S/ok/deep.jpg", "S/bad\x01name/deep.jpg", "S/why?/deep.jpg", "S/\xe6\x97\xa5/deep.jpg"}) {
    Touch(f);
  }
  // Of the two dot files only this one loses its write permission, and only this one is listed: a
  // hidden file is skipped when it can be written to, and kept when it is read-only.
  fs::permissions(Path("S/.kept.jpg"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ScanFolder("jpg", Path("S"));
  // A folder named in any script is searched; control characters and "?" are avoided.
  EXPECT_EQ(Texts(), (Entries{Path("S/.kept.jpg"), Path("S/keep.jpg"), Path("S/ok/deep.jpg"),
                              Path("S/\xe6\x97\xa5/deep.jpg")}));
}

// The answer is matched against the extension, ignoring case and with wildcards. Only "*" also
// looks at the content, so b.JPG, which holds just "x", is left out by "*" and taken by "JPG".
TEST_F(AddFiles, ExtensionAnswerIsAPattern) {
  for (const char* f : {"E/a.jpg", "E/b.JPG", "E/c.png", "E/noext", "E/d.jpg.txt"}) Touch(f);
  // "*" takes every file whose first bytes are a picture's, whatever its name.
  for (const auto& [name, head] : std::vector<std::pair<const char*, std::string>>{
           {"E/a.jpg", "\xFF\xD8\xFF\xE0"}, {"E/c.png", "\x89PNG\r\n\x1A\n"}, {"E/noext", "BM"}}) {
    std::ofstream(Path(name), std::ios::binary) << head;
  }
  ScanFolder("*", Path("E"));
  EXPECT_EQ(Texts(), (Entries{Path("E/a.jpg"), Path("E/c.png"), Path("E/noext")}));
  ASSERT_EQ(services.Messages().size(), 1u);
  // The two are b.JPG and d.jpg.txt, whose content is still the "x" from Touch.
  EXPECT_EQ(services.Messages()[0].text, "Skipped 2 files that are not pictures.");
  Touch("E/sub/notes.xml");
  // PushButton6 empties the list, so each scan below is judged by its own finds.
  Click("PushButton6");
  ScanFolder("*", Path("E/sub"));
  ASSERT_EQ(services.Messages().size(), 2u);
  EXPECT_EQ(services.Messages()[1].text, "Skipped 1 file that is not a picture.");
  EXPECT_TRUE(Texts().empty());
  Click("PushButton6");
  ScanFolder("JPG", Path("E"));
  EXPECT_EQ(Texts(), (Entries{Path("E/a.jpg"), Path("E/b.JPG")}));
  Click("PushButton6");
  // "?" stands for one character, so "?ng" finds c.png; noext has no extension to match.
  ScanFolder("?ng", Path("E"));
  EXPECT_EQ(Texts(), (Entries{Path("E/c.png")}));
}

// Denying R/A loses its whole subtree, a1.jpg and a2.jpg included, while the scan goes on with R/B
// and shows no message.
TEST_F(AddFiles, DeniedSubfolderIsLeftOut) {
  MakeTree();
  files.Deny(Path("R/A"));
  // The trailing slash must not turn up doubled in the listed paths.
  ScanFolder("jpg", Path("R") + "/");
  EXPECT_EQ(Texts(), (Entries{Path("R/r.jpg"), Path("R/B/b.jpg"), Path("R/B/B1/b1.jpg")}));
  EXPECT_TRUE(services.Messages().empty());
}

// The link in L/A leads back to L. The picture must be listed once, under its direct path, and not
// again through the loop.
TEST_F(AddFiles, LinkCycleEnds) {
  Touch("L/A/a.jpg");
  fs::create_directory_symlink(Path("L"), Path("L/A/loop"));
  ScanFolder("jpg", Path("L"));
  EXPECT_EQ(Texts(), (Entries{Path("L/A/a.jpg")}));
}

// Each question can be cancelled by itself: without an extension the folder is never asked for,
// and without a folder the window does not turn busy.
TEST_F(AddFiles, CancelledQuestionsAddNothing) {
  MakeTree();
  Click("PushButton4");  // input box cancelled
  EXPECT_TRUE(services.FolderPrompts().empty());
  services.AnswerInput("jpg");
  bool busySeen = false;
  services.OnPendingEvents([&] { busySeen = busySeen || form->IsBusy(); });
  Click("PushButton4");  // folder chooser cancelled
  EXPECT_FALSE(busySeen);
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(services.Messages().empty());
}

// The pending-events callback runs in the middle of the scan, which lets the test click and append
// while the window is busy.
TEST_F(AddFiles, ScanIsBusyAndRefusesReordering) {
  MakeTree();
  Fill({"X", "Y"});
  int busyCalls = 0;
  services.OnPendingEvents([&] {
    if (!form->IsBusy()) return;
    ++busyCalls;
    Click("PushButton6");  // refused while the scan runs
    form->AppendPath("added meanwhile");
  });
  ScanFolder("jpg", Path("R"));
  EXPECT_GT(busyCalls, 0);
  // Two entries from Fill and six from the tree make 8; the callback adds one more each time it
  // runs during the scan, so only the lower bound is fixed.
  ASSERT_GE(Texts().size(), 8u);
  // X still in first place shows that the clearing click was refused.
  EXPECT_EQ(Texts()[0], "X");
  EXPECT_FALSE(form->IsBusy());
  EXPECT_EQ(form->WindowPointer(), jx::window::Form1::Pointer::kDefault);
}

// A scan that ends must not lift the busy state that something else set before it. If it did, the
// list could be changed under the running join.
TEST_F(AddFiles, ScanDuringAJoinLeavesTheJoinGuarded) {
  MakeTree();
  Fill({"X", "Y"});
  form->SetBusyPointer(true);  // as a running join does
  // The button shows disabled during a join; Ctrl+Shift+O still reaches it.
  services.AnswerInput("jpg");
  services.AnswerFolder(Path("R"));
  form->PushButton4_Click();
  EXPECT_EQ(Texts().size(), 8u);
  EXPECT_TRUE(form->IsBusy());
  // Still refused after the scan, so the 2 filled and 6 scanned entries stay.
  Click("PushButton6");
  EXPECT_EQ(Texts().size(), 8u);
  form->SetBusyPointer(false);  // the join ends
  EXPECT_FALSE(form->IsBusy());
  EXPECT_EQ(form->WindowPointer(), jx::window::Form1::Pointer::kDefault);
}

// The inner scan runs to its end within a callback of the outer one, and the window must stay busy
// until the outer one ends too.
TEST_F(AddFiles, ScanStartedDuringAScanKeepsTheFirstGuarded) {
  MakeTree();
  Touch("Other/o.jpg");
  bool nested = false;
  bool nestedDone = false;
  int checks = 0;
  services.OnPendingEvents([&] {
    if (nestedDone) {
      ++checks;
      EXPECT_TRUE(form->IsBusy());
    }
    // The inner scan raises pending events as well; without this flag, set before it starts, the
    // callback would start scans without end.
    if (nested) return;
    nested = true;
    ScanFolder("jpg", Path("Other"));  // the second scan ends inside the first
    nestedDone = true;
  });
  ScanFolder("jpg", Path("R"));
  EXPECT_GT(checks, 0);
  EXPECT_FALSE(form->IsBusy());
  // Six pictures from R and one from Other.
  EXPECT_EQ(Texts().size(), 7u);
}

// Closing the window at the first chance ends the scan with nothing listed, although R holds six
// pictures, and the busy state is still cleared.
TEST_F(AddFiles, ScanStopsWhenTheWindowCloses) {
  MakeTree();
  services.OnPendingEvents([&] { form->close(); });
  ScanFolder("jpg", Path("R"));
  EXPECT_TRUE(Texts().empty());
  EXPECT_FALSE(form->IsBusy());
}

// Paths named in the drop are taken as they are, even a text file or one that does not exist. A
// dropped folder is searched for files of every extension, and each folder is finished before the
// next one begins.
TEST_F(AddFiles, DroppedFoldersAndFiles) {
  MakeTree();
  Touch("D/notes.txt");
  Touch("D/~tmp.jpg");
  Touch("D/.dot");
  form->AddDroppedPaths({Path("R/A"), Path("R/B"), Path("D/notes.txt"), Path("D/missing.xyz")});
  EXPECT_EQ(Texts(), (Entries{Path("R/A/a.jpg"), Path("R/A/A1/a1.jpg"), Path("R/A/A2/a2.jpg"),
                              Path("R/B/b.jpg"), Path("R/B/B1/b1.jpg"), Path("D/notes.txt"),
                              Path("D/missing.xyz")}));
  Click("PushButton6");
  form->AddDroppedPaths({Path("D")});
  // Inside a dropped folder the tilde and hidden files are left out, as in a scan.
  EXPECT_EQ(Texts(), (Entries{Path("D/notes.txt")}));
}

TEST_F(AddFiles, OnlyFileListsMayBeDropped) {
  Touch("f.jpg");
  QWidget* viewport = form->List().viewport();
  // Sends a drag-enter to the list's viewport, as Qt does when a drag arrives. Accepted means both
  // that the event was accepted and that it was left with a real drop action.
  auto accepted = [&](QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    return enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
  };
  QMimeData text;
  text.setText("just words");
  EXPECT_FALSE(accepted(text));
  QMimeData web;
  // A web address is a URL but not a local file, so a list of URLs alone is not enough.
  web.setUrls({QUrl("https://tarnwell.example/a.jpg")});
  EXPECT_FALSE(accepted(web));
  QMimeData local;
  local.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("f.jpg")))});
  EXPECT_TRUE(accepted(local));

  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  jx::test::App().processEvents();  // the drop is handled once the exchange with the source is over
  EXPECT_EQ(Texts(), Entries{Path("f.jpg")});
}

// Each click appends the samples again, duplicates included, and then asks. The first answer is No
// and the second Yes, so the folder is opened once.
TEST_F(AddFiles, SamplesTwiceThenTheQuestion) {
  Touch("program/Samples/b.gif");
  Touch("program/Samples/a.jpg");
  Touch("program/Samples/.dot");  // no tests at all here
  services.AnswerMessage(MessageAnswer::kNo);
  Click("PushButton7");
  services.AnswerMessage(MessageAnswer::kYes);
  Click("PushButton7");
  const std::string samples = ProgramFolder() + "/Samples/";
  // The samples come sorted by name, and the hidden file is among them, unlike in a folder scan.
  const Entries once = {samples + ".dot", samples + "a.jpg", samples + "b.gif"};
  Entries twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Texts(), twice);
  ASSERT_EQ(services.Messages().size(), 2u);
  EXPECT_EQ(services.Messages()[0].text,
            "Would you like this software to open the folder where these sample files are stored "
            "(so that you can view them before working with them)?");
  EXPECT_EQ(services.Messages()[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(services.Messages()[0].title, "Juxtaplex");
  EXPECT_EQ(services.OpenedFolders(), Entries{samples});
}

// With no Samples folder the list stays empty, yet the question still appears; no answer is queued
// for it, and no folder is opened.
TEST_F(AddFiles, MissingSamplesStillAsk) {
  Click("PushButton7");
  EXPECT_TRUE(Texts().empty());
  ASSERT_EQ(services.Messages().size(), 1u);
  EXPECT_EQ(services.Messages()[0].buttons, MessageButtons::kYesNo);
  EXPECT_TRUE(services.OpenedFolders().empty());
}

// Checks the samples in the build's output folder against the exact list, so adding, renaming or
// removing a sample means changing this test.
TEST_F(AddFiles, BuiltSamplesAreOurPictures) {
  const std::string built = std::string(JX_BUILD_BIN) + "/Samples";
  services.SetProgramFolder(JX_BUILD_BIN);
  Click("PushButton7");
  Entries names;
  // Only the file names are compared, as the folder in front depends on where the build lies.
  for (const auto& path : Texts()) names.push_back(fs::path(path).filename().string());
  EXPECT_EQ(names, (Entries{"Balloons.gif", "Checkers-1bit.bmp", "Harbour.jpg", "Meadow.bmp",
                            "Stripes-8bit.bmp", "Sunset.jpg", "Tiles.png"}));
}

}  // namespace
