// "Start Joining" from the window: the refusals, a whole run, and closing during a run.
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <fstream>
#include <random>

#include "platform/picture/Encoders.h"
#include "platform/surface/Bitmap.h"

#include "WindowFixture.h"
#include "join/host/StartJoining.h"
#include "platform/picture/Picture.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// Runs real joins on the built sample pictures and writes into a folder of the test's own. The
// outcome is read from the recorded messages and from the file "joined" with its extension.
class Form1Join : public jx::test::WindowFixture {
 protected:
  void SetUp() override {
    Start();
    fs::create_directories(Out());
    Control<QLineEdit>("Text1")->setText(QString::fromStdString(Out()));  // no trailing "/"
  }
  std::string Out() const { return dir.path().string() + "/out"; }
  std::string Sample(const char* name) const {
    return std::string(JX_BUILD_BIN) + "/Samples/" + name;
  }
  QProgressBar* Bar() const { return Control<QProgressBar>("ProgressBar1"); }
};

// The folder is wrong here as well, yet only the empty list is reported: that check comes first.
TEST_F(Form1Join, EmptyListIsRefused) {
  Control<QLineEdit>("Text1")->setText("/no/such/folder");
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"No files added."});
  EXPECT_EQ(services.Messages()[0].title, "Juxtaplex");
}

TEST_F(Form1Join, MissingFolderIsRefused) {
  Fill({Sample("Sunset.jpg")});
  // An empty text, a folder that does not exist and a path that is a file all count as no folder.
  for (const char* folder : {"", "/no/such/folder", JX_BUILD_BIN "/Samples/Sunset.jpg"}) {
    // Otherwise the messages of the earlier rounds would be compared too.
    services.ClearRecords();
    Control<QLineEdit>("Text1")->setText(folder);
    Click("PushButton2");
    EXPECT_EQ(PlainMessages(), Entries{"Folder does not exist. Please select another folder."})
        << folder;
  }
  EXPECT_FALSE(form->IsBusy());
}

// A click while busy is dropped silently: no message, and no file.
TEST_F(Form1Join, RefusedWhileBusy) {
  Fill({Sample("Sunset.jpg")});
  form->SetBusyPointer(true);
  Click("PushButton2");
  EXPECT_TRUE(services.Messages().empty());
  EXPECT_FALSE(fs::exists(Out() + "/joined.jpg"));
}

TEST_F(Form1Join, WholeRunFromTheButtonToTheFile) {
  Fill({Sample("Sunset.jpg"), Sample("Tiles.png"), Sample("Balloons.gif")});
  bool busyDuringRun = false;
  std::string progressSeen;
  // The progress can be seen only from inside the run, because bar and busy state are back at rest
  // when the click returns. The first text that differs from the resting one is kept.
  services.OnPendingEvents([&] {
    busyDuringRun = busyDuringRun || form->IsBusy();
    const std::string text = Bar()->text().toStdString();
    if (progressSeen.empty() && text != "Progress Bar") progressSeen = text;
  });
  Click("PushButton2");
  EXPECT_TRUE(Reports().empty()) << (Reports().empty() ? "" : Reports()[0]);
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  EXPECT_TRUE(busyDuringRun);
  // Finding the text at position 0 means that it begins with it.
  EXPECT_EQ(progressSeen.rfind("Processing: ", 0), 0u) << progressSeen;
  EXPECT_FALSE(form->IsBusy());
  EXPECT_EQ(Bar()->value(), 0);
  EXPECT_EQ(Bar()->text(), "Progress Bar");
  // Side by side, tops aligned: widths add up, the tallest decides the height.
  const jx::platform::PictureInfo joined = jx::platform::ProbePicture(Out() + "/joined.jpg");
  // 320 + 200 + 240 = 760 pixels.
  EXPECT_EQ(joined.width, 320 + 200 + 240);
  EXPECT_EQ(joined.height, 240);
}

// Stacked one above the other, the heights add up: 75 + 64 = 139. Two bitmaps give a joined.bmp.
TEST_F(Form1Join, VerticalAndReducedFollowTheOptions) {
  Fill({Sample("Meadow.bmp"), Sample("Checkers-1bit.bmp")});
  Control<QRadioButton>("Option2")->click();
  Control<QRadioButton>("Option7")->click();
  Control<QSlider>("Slider2")->setValue(50);
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  const jx::platform::PictureInfo joined = jx::platform::ProbePicture(Out() + "/joined.bmp");
  EXPECT_EQ(joined.width, 90);
  EXPECT_EQ(joined.height, 75 + 64);
}

// A run that writes nothing ends by saying so, after its reports, never with "Done.".
TEST_F(Form1Join, ARunThatWritesNothingSaysSo) {
  std::ofstream(Out() + "/notes.bmp") << "not a picture";
  Fill({Out() + "/notes.bmp", Out() + "/gone.bmp"});
  Click("PushButton2");
  EXPECT_EQ(Reports().size(), 2u);  // each file once
  // ... and names what was left out, and why.
  EXPECT_EQ(PlainMessages(), Entries{"Nothing was written.\r\r2 files were left out: notes.bmp: "
                                     "invalid picture; gone.bmp: file not found."});
  EXPECT_EQ(services.Messages().back().title, "Juxtaplex");
  EXPECT_FALSE(fs::exists(Out() + "/joined.bmp"));
  EXPECT_FALSE(form->IsBusy());
}

// The stored settings are read when the window starts, so it is started again after they are
// changed, and the folder must be entered anew.
TEST_F(Form1Join, NeitherLayoutRunsNothingButSaysDone) {
  Store("Option1", "False");
  Store("Option2", "False");
  Start();
  Control<QLineEdit>("Text1")->setText(QString::fromStdString(Out()));
  Fill({Sample("Sunset.jpg")});
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  EXPECT_FALSE(fs::exists(Out() + "/joined.jpg"));
}

TEST_F(Form1Join, ClosingDuringARunAsksThenStopsIt) {
  for (int k = 0; k < 6; ++k) Fill({Sample("Sunset.jpg")});
  services.AnswerMessage(jx::services::MessageAnswer::kYes);
  // Every callback tries to close the window, yet the question must come only once.
  services.OnPendingEvents([&] { form->close(); });
  Click("PushButton2");
  EXPECT_TRUE(form->StopRequested());
  // The question only: no "Done." for a run cut short.
  ASSERT_EQ(PlainMessages().size(), 1u);
  EXPECT_NE(PlainMessages()[0].find("Stop the run and close the window?"), std::string::npos);
  EXPECT_FALSE(fs::exists(Out() + "/joined.jpg"));
  EXPECT_FALSE(form->IsBusy());
}

// Answering "No" leaves the window open and the run undisturbed to its end.
TEST_F(Form1Join, ClosingDuringARunAndAnsweringNoLetsItFinish) {
  for (int k = 0; k < 3; ++k) Fill({Sample("Sunset.jpg")});
  bool asked = false;
  services.OnPendingEvents([&] {
    // Closes once only, as each further attempt could ask again.
    if (asked) return;
    asked = true;
    form->close();  // no answer scripted: "No"
  });
  Click("PushButton2");
  EXPECT_FALSE(form->StopRequested());
  EXPECT_TRUE(form->isVisible());
  // The last message is looked at, since the question about closing was recorded before it.
  EXPECT_EQ(PlainMessages().back(), "Done.");
  EXPECT_TRUE(fs::exists(Out() + "/joined.jpg"));
}

// A 24-bit GIF is held whole while its optimal palette is built and it is encoded: seconds
// without a band between. The window's own timers keep firing all the while.
TEST_F(Form1Join, TheWindowKeepsTurningWhileAHeldPartEncodes) {
  // Random bytes give a great many different colours and compress badly, which makes building the
  // palette and encoding slow. The fixed seed gives the same picture in each run.
  auto noisy = jx::platform::Bitmap::CreateDib(1400, 1400, 24);
  std::mt19937 rng(1);
  for (std::int32_t y = 0; y < noisy->Height(); ++y) {
    // Counts bytes, not pixels: 3 * 1400 = 4200 in a row.
    for (std::int32_t x = 0; x < 3 * noisy->Width(); ++x) {
      noisy->TopRow(y)[x] = static_cast<std::uint8_t>(rng());
    }
  }
  const std::string photo = dir.path().string() + "/noise.png";
  jx::platform::WritePng(*noisy, photo);
  Fill({Sample("Balloons.gif"), photo});  // a GIF first, a 24-bit picture: a 24-bit GIF

  QElapsedTimer clock;
  qint64 last = 0, longestGap = 0;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(5);
  // Measures the time between two ticks. Ticks at 5, 10 and 400 ms give a longest gap of 390 ms.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - last);
    last = now;
    ++ticks;
  });
  clock.start();
  timer.start();
  Click("PushButton2");
  const qint64 run = clock.elapsed();
  // The stretch after the last tick counts too; a window blocked up to the very end would
  // otherwise go unnoticed.
  longestGap = std::max(longestGap, run - last);
  timer.stop();

  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  ASSERT_TRUE(fs::exists(Out() + "/joined.gif"));
  // Were the window's thread busy encoding, one gap would take most of the run.
  EXPECT_GT(ticks, 10) << run << " ms";
  // Compared with the run's own length, so that a slow machine does not matter: in a run of 900 ms
  // every gap must stay below 300 ms.
  EXPECT_LT(longestGap * 3, run) << "longest gap " << longestGap << " ms of " << run << " ms";
}

TEST_F(Form1Join, FailingPicturesAreReportedAndTheRunEnds) {
  std::ofstream(dir.path() / "broken.jpg") << "not a picture";
  Fill({dir.path().string() + "/broken.jpg", Sample("Sunset.jpg")});
  Click("PushButton2");
  ASSERT_FALSE(Reports().empty());
  EXPECT_NE(Reports()[0].find("modJoinImages.JoinImages"), std::string::npos) << Reports()[0];
  // Not "Done." alone: what was left out, and why.
  EXPECT_EQ(services.Messages().back().text,
            "Done.\r\r1 file was left out: broken.jpg: invalid picture.");
  EXPECT_EQ(Bar()->text(), "Progress Bar");
}

}  // namespace
