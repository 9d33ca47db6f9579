// The window's keys, undoing list edits, stopping a run, the slider's percentage and the list's
// own words.
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <functional>

#include "WindowFixture.h"
#include "join/host/StartJoining.h"
#include "join/plan/LayoutChoices.h"
#include "window/PreviewWindow.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// Drives the window with key presses, mouse events and button clicks, then checks what the
// services recorded, what the list holds and what lies on disk. SetUp starts the window for each
// test, makes it active and names an output folder that already exists, so a run can be started at
// once.
class Form1Keys : public jx::test::WindowFixture {
 protected:
  void SetUp() override {
    Start();
    // Shortcuts reach the active window only.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    fs::create_directories(Out());
    Control<QLineEdit>("Text1")->setText(QString::fromStdString(Out()));
  }
  std::string Out() const { return dir.path().string() + "/out"; }
  static std::string Sample(const char* name) {
    return std::string(JX_BUILD_BIN) + "/Samples/" + name;
  }
  // Sends the key to the widget that has the focus, as a user's key press would go, or to the
  // window when nothing has it. Events still queued are handled before it returns, so a caller can
  // check the result on the next line.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, key, modifiers);
    jx::test::App().processEvents();
  }
};

TEST_F(Form1Keys, EachKeyDoesWhatItsButtonDoes) {
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool()> happened;
  };
  // The list is empty here, so a start shows itself by the message "No files added." and writes
  // nothing. The folder case also asks that no file was requested, which would mean that Ctrl+O
  // had answered Ctrl+Shift+O. The keypad's Enter has a key code of its own, hence its own case.
  const Case cases[] = {
      {"F1: Help", Qt::Key_F1, Qt::NoModifier,
       [&] { return !services.Messages().empty() || !services.OpenedAddresses().empty(); }},
      {"Ctrl+O: add files", Qt::Key_O, Qt::ControlModifier,
       [&] { return services.FileRequests().size() == 1; }},
      {"Ctrl+Shift+O: add a folder", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier,
       [&] { return services.InputRequests().size() == 1 && services.FileRequests().empty(); }},
      {"Ctrl+Return: start", Qt::Key_Return, Qt::ControlModifier,
       [&] { return PlainMessages() == Entries{"No files added."}; }},
      {"Ctrl+Enter: start", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier,
       [&] { return PlainMessages() == Entries{"No files added."}; }},
  };
  for (const Case& c : cases) {
    // The checks compare whole records. A message left from Ctrl+Return would make two entries for
    // Ctrl+Enter and fail it.
    services.ClearRecords();
    Key(c.key, c.modifiers);
    EXPECT_TRUE(c.happened()) << c.what;
  }
  // Quitting comes last because it hides the window the other keys need.
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form->isVisible()) << "Ctrl+Q: quit";
}

TEST_F(Form1Keys, UndoPutsBackEachKindOfEdit) {
  const Entries abc = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
  struct Case {
    const char* what;
    std::function<void()> edit;
    Entries after;
  };
  const Case cases[] = {
      {"double-click",
       [&] {
         // Entries are counted from 1, so this takes out /p/b.jpg.
         form->List().Select(2),
             ListMouse(QEvent::MouseButtonDblClick, EntryCentre(2), Qt::LeftButton);
       },
       {"/p/a.jpg", "/p/c.jpg"}},
      {"Delete",
       [&] {
         form->List().Select(1);
         // Key sends to the focused widget, so the list needs the focus for Delete to reach it.
         form->List().setFocus();
         Key(Qt::Key_Delete);
       },
       {"/p/b.jpg", "/p/c.jpg"}},
      {"Clear List", [&] { Click("PushButton6"); }, {}},
      {"Move Up",
       [&] {
         form->List().Select(3);
         Click("PushButton3");
       },
       {"/p/a.jpg", "/p/c.jpg", "/p/b.jpg"}},
      {"Move Down",
       [&] {
         form->List().Select(1);
         Click("PushButton5");
       },
       {"/p/b.jpg", "/p/a.jpg", "/p/c.jpg"}},
      {"drag",
       [&] {
         PressEntry(1);
         DragOver(2);
         DragOver(3);
         Release(3);
       },
       {"/p/b.jpg", "/p/c.jpg", "/p/a.jpg"}},
  };
  for (const Case& c : cases) {
    // Each case begins with the same three entries. One Ctrl+Z must then bring back all three, so
    // the edit has to count as a single step.
    form->List().RemoveAll();
    Fill(abc);
    c.edit();
    EXPECT_EQ(form->ListTexts(), c.after) << c.what;
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->ListTexts(), abc) << c.what;
  }
}

TEST_F(Form1Keys, UndoGoesBackOneEditAtATime) {
  Fill({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
  form->List().Select(3);
  Click("PushButton3");  // a c b
  Click("PushButton6");  // cleared
  // Undo takes back the newest edit first and returns whether there was one. The clearing goes
  // first, which gives a, c, b, then the move, which gives a, b, c. Filling the list is not a
  // step, so the third call returns false.
  EXPECT_TRUE(form->Undo());
  EXPECT_EQ(form->ListTexts(), (Entries{"/p/a.jpg", "/p/c.jpg", "/p/b.jpg"}));
  EXPECT_TRUE(form->Undo());
  EXPECT_EQ(form->ListTexts(), (Entries{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
  EXPECT_FALSE(form->Undo());  // nothing left: the list stays
  EXPECT_EQ(form->ListTexts().size(), 3u);
  Click("PushButton6");  // an empty list's clearing is no edit
  Click("PushButton6");
  EXPECT_TRUE(form->Undo());
  EXPECT_FALSE(form->Undo());
}

TEST_F(Form1Keys, TabFollowsTheOrderOnTheScreen) {
  const Entries expected = {"PushButton8", "ListView1",   "PushButton3",  "PushButton5",
                            "PushButton1", "PushButton4", "PushButton6",  "PushButton7",
                            "Option1",     "Option2",     "PushButton11", "PushButton10",
                            "Option6",     "Option7",     "PushButton12", "Slider2",
                            "Text1",       "PushButton9", "PushButton2"};
  Entries seen;
  QWidget* w = Control<QWidget>("PushButton8");
  // The focus chain is a ring without an end. The walk stops once 19 names are found, or after 57
  // steps if some are missing.
  for (std::size_t i = 0; i < 3 * expected.size() && seen.size() < expected.size(); ++i) {
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && !w->objectName().isEmpty() &&
        w->isVisibleTo(form.get())) {
      seen.push_back(w->objectName().toStdString());
    }
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(Form1Keys, EscapeStopsARunKeepingTheFilesWritten) {
  jx::LayoutChoices layout;
  layout.perFile = 1;  // a file for each picture
  form->SetLayout(layout);
  // Six pictures at one a file would give joined-1.jpg to joined-6.jpg if the run were not
  // stopped.
  for (int k = 0; k < 6; ++k) Fill({Sample("Sunset.jpg")});
  bool pressed = false;
  // Called while the run handles pending events. It waits for the first file to appear, so there
  // is something to keep, and presses Escape once. The key goes straight to the window, since Key
  // would process events again from inside the run.
  services.OnPendingEvents([&] {
    if (pressed || !fs::exists(Out() + "/joined-1.jpg")) return;
    pressed = true;
    QTest::keyClick(form.get(), Qt::Key_Escape);
  });
  Click("PushButton2");
  ASSERT_TRUE(pressed);
  Entries names;
  for (const auto& e : fs::directory_iterator(Out())) names.push_back(e.path().filename());
  // A directory is listed in no set order. With single digits, sorting by text is sorting by
  // number, and the loop below can then ask for 1, 2, 3 without a gap.
  std::sort(names.begin(), names.end());
  // The first files stay whole; nothing of the part being written when it stopped is left.
  ASSERT_FALSE(names.empty());
  EXPECT_LT(names.size(), 6u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], "joined-" + std::to_string(i + 1) + ".jpg");
    EXPECT_GT(fs::file_size(Out() + "/" + names[i]), 1000u);
  }
  // No "Done.": the files written before the stop, named in full.
  std::string stopped = "Stopped. " + std::to_string(names.size()) +
                        (names.size() == 1 ? " file was" : " files were") + " written:\r";
  for (const auto& name : names) stopped += "\r" + Out() + "/" + name;
  EXPECT_EQ(PlainMessages(), Entries{stopped});
  EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->text().toStdString(), jx::kStoppedProgressText);
  EXPECT_FALSE(form->IsBusy());
  EXPECT_TRUE(form->isVisible());

  // The next run is not stopped by the Escape of the last one.
  services.OnPendingEvents({});
  services.ClearRecords();
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  EXPECT_TRUE(fs::exists(Out() + "/joined-6.jpg"));
}

TEST_F(Form1Keys, EscapeWithNoRunDoesNothing) {
  Fill({"/p/a.jpg"});
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form->StopRequested());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(Form1Keys, TheSliderShowsItsPercentageWhileDragged) {
  auto* slider = Control<QSlider>("Slider2");
  auto* value = Control<QLabel>("Slider2Value");
  EXPECT_EQ(value->text(), "40%");
  EXPECT_EQ(value->parentWidget(), slider->parentWidget());
  for (QWidget* other : value->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == value) continue;
    EXPECT_FALSE(value->geometry().intersects(other->geometry()))
        << other->objectName().toStdString();
  }
  // Holding the slider down makes the new position count as a drag, and the label has to follow
  // before the release.
  slider->setSliderDown(true);
  slider->setSliderPosition(73);
  EXPECT_EQ(value->text(), "73%");
  slider->setSliderDown(false);
  Store("Slider2", "12");
  Start();
  EXPECT_EQ(Control<QLabel>("Slider2Value")->text(), "12%");
}

TEST_F(Form1Keys, TheListShortensLongPathsCountsAndSaysHowToFillIt) {
  jx::window::FileListView& list = form->List();
  auto* count = Control<QLabel>("PictureCount");
  EXPECT_EQ(count->text(), "");
  // The empty list shows its hint in its middle.
  QImage empty = list.viewport()->grab().toImage();
  Fill({"/p/a.jpg"});
  EXPECT_EQ(count->text(), "1 picture");
  QImage one = list.viewport()->grab().toImage();
  const int middle = empty.height() / 2;
  auto darkInRow = [](const QImage& image, int y) {
    int dark = 0;
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    return dark;
  };
  // Thirteen rows around the middle are compared. Dark pixels that the list shows with an entry
  // too are subtracted, so what is left over is the hint's text.
  int hint = 0;
  for (int y = middle - 6; y <= middle + 6; ++y) hint += darkInRow(empty, y) - darkInRow(one, y);
  EXPECT_GT(hint, 20);

  const std::string longPath = "/home/ann/" + std::string(300, 'x') + "/the end.jpg";
  Fill({longPath, "/p/b.jpg"});
  EXPECT_EQ(count->text(), "3 pictures");
  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(list.topLevelItem(1)->toolTip(0).toStdString(), longPath);
  list.Select(1);
  Click("PushButton6");
  EXPECT_EQ(count->text(), "");
}

TEST_F(Form1Keys, ThePreviewOpensWhollyOnASmallScreen) {
  const QRect area = form->screen()->availableGeometry();
  // The window at the screen's right edge, then at its left, then low down.
  for (const QPoint& at :
       {QPoint(area.right() - form->frameGeometry().width(), area.top()),
        QPoint(area.left(), area.top()), QPoint(area.left() + 10, area.bottom() - 200)}) {
    form->move(at);
    Click("PushButton11");
    ASSERT_NE(form->Preview(), nullptr);
    // The frame is measured with its title bar and borders, so these too must lie inside the free
    // area of the screen.
    const QRect placed = form->Preview()->frameGeometry();
    EXPECT_TRUE(area.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    // Hidden again so that the next click opens it from the window's new place.
    form->Preview()->hide();
  }
}

}  // namespace
