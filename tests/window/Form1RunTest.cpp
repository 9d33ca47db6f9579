// A run seen from the window: Stop and the disabled controls, the progress text, skipping
// reports, and what the end of a run says.
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <fstream>

#include "WindowFixture.h"
#include "join/plan/LayoutChoices.h"
#include "window/model/RunSummary.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;
using jx::window::EndOfRun;
using jx::window::LeftOut;
using jx::window::RunOutcome;

class Form1Run : public jx::test::WindowFixture {
 protected:
  // The window comes first because Text1 belongs to it. Setting the folder afterwards sends the
  // output away from the desktop and apart from the pictures the tests make in dir.
  void SetUp() override {
    Start();
    fs::create_directories(Out());
    Control<QLineEdit>("Text1")->setText(QString::fromStdString(Out()));
  }
  std::string Out() const { return dir.path().string() + "/out"; }
  std::string Sample(const char* name) const {
    return std::string(JX_BUILD_BIN) + "/Samples/" + name;
  }
  // A well-formed SVG root with no size and no content: the file exists and looks like a picture
  // by its name, but a run leaves it out as invalid.
  std::string Broken(const std::string& name) const {
    const std::string path = dir.path().string() + "/" + name;
    std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg'/>";
    return path;
  }
};

TEST_F(Form1Run, StartJoiningBecomesStopAndTheRestIsDisabled) {
  jx::LayoutChoices layout;
  // With one picture to a file, a run that is stopped midway can leave some files finished and
  // others not begun.
  layout.perFile = 1;  // a file for each picture
  form->SetLayout(layout);
  for (int k = 0; k < 5; ++k) Fill({Sample("Sunset.jpg")});
  auto* start = Control<QPushButton>("PushButton2");
  // The callback runs in the middle of the run, so it just collects what it sees; the checks come
  // after Click has returned and the run is over.
  std::string caption;
  bool othersDisabled = true;
  bool helpEnabled = true;
  std::vector<std::string> bars;
  services.OnPendingEvents([&] {
    caption = start->text().toStdString();
    // PushButton2 is missing here because it is the Stop button now, and PushButton8 because Help
    // stays enabled; both are checked apart.
    for (const char* name :
         {"PushButton1", "PushButton3", "PushButton4", "PushButton5", "PushButton6", "PushButton7",
          "PushButton9", "PushButton10", "PushButton11", "PushButton12"}) {
      othersDisabled = othersDisabled && !Control<QPushButton>(name)->isEnabled();
    }
    othersDisabled =
        othersDisabled && !form->List().isEnabled() && !Control<QLineEdit>("Text1")->isEnabled();
    helpEnabled = helpEnabled && Control<QPushButton>("PushButton8")->isEnabled();
    const std::string bar = Control<QProgressBar>("ProgressBar1")->text().toStdString();
    // The callback can come many times for one picture, so a text is kept only when it differs
    // from the last one.
    if (bars.empty() || bars.back() != bar) bars.push_back(bar);
    // Stop, clicked while the third picture is drawn.
    if (bar.find("Picture 3 of 5") != std::string::npos) start->click();
  });
  Click("PushButton2");
  EXPECT_EQ(caption, "Stop");
  EXPECT_TRUE(othersDisabled);
  EXPECT_TRUE(helpEnabled);
  ASSERT_GE(bars.size(), 3u);
  EXPECT_EQ(bars[0], "Processing: Picture 1 of 5: Sunset.jpg");
  // rfind with position 0 finds the text at the very start or not at all, so it tests the
  // beginning. The time that follows depends on the machine.
  EXPECT_EQ(bars[1].rfind("Processing: Picture 2 of 5: Sunset.jpg \u00b7 about ", 0), 0u)
      << bars[1];
  // The run goes on without waiting for the window: stopped a little after picture 3 was
  // shown, it has written some files, not all, and the box names exactly those.
  Entries written;
  for (const auto& e : fs::directory_iterator(Out())) written.push_back(e.path().string());
  // A directory is read in no fixed order, while the message lists the files in order.
  std::sort(written.begin(), written.end());
  ASSERT_LT(written.size(), 5u);
  // The wording follows the count: none, "1 file was" or "2 files were". The heading ends in one
  // \r and each path brings its own, so a blank line stands before the first path.
  std::string stopped = written.empty() ? "Stopped. No file was written."
                                        : "Stopped. " + std::to_string(written.size()) +
                                              (written.size() == 1 ? " file was" : " files were") +
                                              " written:\r";
  for (const auto& path : written) stopped += "\r" + path;
  EXPECT_EQ(PlainMessages(), Entries{stopped});
  // Afterwards everything is back.
  EXPECT_EQ(start->text(), "Start Joining");
  EXPECT_TRUE(Control<QPushButton>("PushButton6")->isEnabled());
  EXPECT_TRUE(form->List().isEnabled());
}

TEST_F(Form1Run, SkippedReportsStillEndInTheSummary) {
  for (int k = 1; k <= 9; ++k) Fill({Broken("w" + std::to_string(k) + ".svg")});
  Fill({Sample("Sunset.jpg")});
  services.AnswerReportSkip(true);
  Click("PushButton2");
  // One report, offering the skip; then the end names every file left out.
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(services.SkipOffers(), 1);
  ASSERT_FALSE(PlainMessages().empty());
  const std::string end = PlainMessages().back();
  // Each skipped report still leaves its entry in the closing message, from w1 here to w9 below,
  // in list order.
  EXPECT_EQ(end.rfind("Done.\r\r9 files were left out: w1.svg: ", 0), 0u) << end;
  EXPECT_TRUE(end.ends_with("; w9.svg: invalid picture.")) << end;

  // The next run offers the reports again; unticked, each is shown.
  services.ClearRecords();
  form->List().RemoveAll();
  Fill({Broken("a.svg"), Broken("b.svg"), Sample("Sunset.jpg")});
  Click("PushButton2");
  EXPECT_GE(Reports().size(), 2u);
  // With the skip unticked each report offers it anew, so offers and reports are equal in number;
  // before, the single report was also the single offer.
  EXPECT_EQ(services.SkipOffers(), static_cast<int>(Reports().size()));
}

TEST_F(Form1Run, ARunThatWritesNothingSaysSo) {
  Fill({Broken("a.svg")});
  Click("PushButton2");
  ASSERT_FALSE(PlainMessages().empty());
  // One file takes the singular "1 file was", and the lead changes from "Done." because not a
  // single output exists.
  EXPECT_EQ(PlainMessages().back().rfind("Nothing was written.\r\r1 file was left out: a.svg: ", 0),
            0u)
      << PlainMessages().back();
}

TEST(RunSummary, TheEndOfARunSaysWhatHappened) {
  RunOutcome clean;
  clean.written = {"/o/joined.png"};
  EXPECT_EQ(EndOfRun(clean).text, "Done.");
  // The path "/o/joined.png" is split into its name and its folder, which keeps the final slash.
  EXPECT_EQ(EndOfRun(clean).detail, "Wrote joined.png in /o/");
  EXPECT_FALSE(EndOfRun(clean).plain);

  RunOutcome some = clean;
  // Reasons are made to fit a list: "Not a picture." loses its capital and its full stop, and
  // "Invalid picture (b.svg)" also loses the bracketed name, which already stands before it. The
  // second note on a.svg is dropped, so the first reason counts.
  jx::window::NoteLeftOut(some.leftOut, "a.svg", "Not a picture.");
  jx::window::NoteLeftOut(some.leftOut, "a.svg", "something else");  // once per file
  jx::window::NoteLeftOut(some.leftOut, "b.svg", "Invalid picture (b.svg)");
  EXPECT_EQ(EndOfRun(some).text,
            "Done.\r\r2 files were left out: a.svg: not a picture; b.svg: invalid picture.");

  RunOutcome nothing;
  EXPECT_EQ(EndOfRun(nothing).text, "Nothing was written.");
  EXPECT_TRUE(EndOfRun(nothing).plain);

  RunOutcome stopped;
  // A stop takes the place of "Nothing was written.", although no file was written here either.
  stopped.stopped = true;
  EXPECT_EQ(EndOfRun(stopped).text, "Stopped. No file was written.");
  stopped.written = {"/o/a-1.png"};
  EXPECT_EQ(EndOfRun(stopped).text, "Stopped. 1 file was written:\r\r/o/a-1.png");

  std::vector<LeftOut> many;
  for (int i = 0; i < 12; ++i) many.push_back({std::to_string(i), "r"});
  // The limit of 2 names the first two of the twelve and counts the rest: 12 - 2 = 10 more.
  EXPECT_EQ(jx::window::LeftOutSentence(many, 2),
            "12 files were left out: 0: r; 1: r; and 10 more.");
}

TEST(RunSummary, ProgressCountsPicturesAndTheTimeLeft) {
  using jx::window::RunProgressText;
  using jx::window::SecondsLeft;
  EXPECT_FALSE(SecondsLeft(5.0, 0, 40));  // not known before a picture is done
  // Two pictures in 4 seconds make 2 seconds each, and 40 - 2 = 38 are left: 38 * 2 = 76.
  EXPECT_DOUBLE_EQ(*SecondsLeft(4.0, 2, 40), 76.0);
  EXPECT_EQ(RunProgressText("a.jpg", 2, 40, std::nullopt), "Processing: Picture 3 of 40: a.jpg");
  // The 2 is the number already done, so the third picture is the current one. The 76 seconds are
  // shown as 1 minute, and the 12.4 below as 12 seconds.
  EXPECT_EQ(RunProgressText("a.jpg", 2, 40, 76.0),
            "Processing: Picture 3 of 40: a.jpg \u00b7 about 1 min left");
  EXPECT_EQ(RunProgressText("a.jpg", 2, 40, 12.4),
            "Processing: Picture 3 of 40: a.jpg \u00b7 about 12 s left");
}

}  // namespace
