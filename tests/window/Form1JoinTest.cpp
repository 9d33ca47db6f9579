// "Start Joining" from the window: the refusals, a whole run, and closing during a run.
#include <QProgressBar>
#include <fstream>

#include "WindowFixture.h"
#include "join/StartJoining.h"
#include "platform/picture/Picture.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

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

TEST_F(Form1Join, EmptyListIsRefused) {
  Control<QLineEdit>("Text1")->setText("/no/such/folder");
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"No files added."});
  EXPECT_EQ(services.Messages()[0].title, "Juxtaplex");
}

TEST_F(Form1Join, MissingFolderIsRefused) {
  Fill({Sample("Sunset.jpg")});
  for (const char* folder : {"", "/no/such/folder", JX_BUILD_BIN "/Samples/Sunset.jpg"}) {
    services.ClearRecords();
    Control<QLineEdit>("Text1")->setText(folder);
    Click("PushButton2");
    EXPECT_EQ(PlainMessages(), Entries{"Folder does not exist. Please select another folder."})
        << folder;
  }
  EXPECT_FALSE(form->IsBusy());
}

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
  services.OnPendingEvents([&] {
    busyDuringRun = busyDuringRun || form->IsBusy();
    const std::string text = Bar()->text().toStdString();
    if (progressSeen.empty() && text != "Progress Bar") progressSeen = text;
  });
  Click("PushButton2");
  EXPECT_TRUE(Reports().empty()) << (Reports().empty() ? "" : Reports()[0]);
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  EXPECT_TRUE(busyDuringRun);
  EXPECT_EQ(progressSeen.rfind("Processing: ", 0), 0u) << progressSeen;
  EXPECT_FALSE(form->IsBusy());
  EXPECT_EQ(Bar()->value(), 0);
  EXPECT_EQ(Bar()->text(), "Progress Bar");
  // Side by side, tops aligned: widths add up, the tallest decides the height.
  const jx::platform::PictureInfo joined = jx::platform::ProbePicture(Out() + "/joined.jpg");
  EXPECT_EQ(joined.width, 320 + 200 + 240);
  EXPECT_EQ(joined.height, 240);
}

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

TEST_F(Form1Join, ClosingDuringARunStopsIt) {
  for (int k = 0; k < 6; ++k) Fill({Sample("Sunset.jpg")});
  services.OnPendingEvents([&] { form->close(); });
  Click("PushButton2");
  EXPECT_TRUE(form->StopRequested());
  EXPECT_TRUE(PlainMessages().empty());  // no "Done." for a run cut short
  EXPECT_FALSE(fs::exists(Out() + "/joined.jpg"));
  EXPECT_FALSE(form->IsBusy());
}

TEST_F(Form1Join, FailingPicturesAreReportedAndTheRunEnds) {
  std::ofstream(dir.path() / "broken.jpg") << "not a picture";
  Fill({dir.path().string() + "/broken.jpg", Sample("Sunset.jpg")});
  Click("PushButton2");
  ASSERT_FALSE(Reports().empty());
  EXPECT_NE(Reports()[0].find("modJoinImages.JoinImages"), std::string::npos) << Reports()[0];
  EXPECT_EQ(services.Messages().back().text, "Done.");
  EXPECT_EQ(Bar()->text(), "Progress Bar");
}

}  // namespace
