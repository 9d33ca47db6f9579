// The "Preview" button: the preview window, what it says, and how it follows the main window.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

#include "WindowFixture.h"
#include "imaging/cDIBSection.h"
#include "preview/ThumbnailLoader.h"
#include "window/PreviewCanvas.h"
#include "window/PreviewWindow.h"

namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` holds, for at most a few seconds.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The limit is 10000 ms and is looked at only after done() has failed, so a condition that
    // already holds returns true without running a single event. Nothing interrupts a slow done()
    // or event handler, so the wait can last longer than the limit.
    if (timer.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A failed ASSERT_TRUE returns from this helper, not from the test that called it; the failure is
// still recorded against that test.
void WriteBmp(const std::string& path, int w, int h) {
  jx::cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  ASSERT_TRUE(dib.SavePicture(path));
}

// Makes each thumbnail only once released: the window must not wait for it.
class HeldThumbnails final : public jx::preview::ThumbnailSource {
 public:
  // Shared by the test and the source: the source is moved into the window, so the test needs its
  // own hold on the gate to open it later. The mutex guards released, which goes from false to
  // true and never back.
  struct Gate {
    std::mutex mutex;
    std::condition_variable open;
    bool released = false;
    void Release() {
      // Setting the flag under the mutex keeps a waiter from testing it, missing the notify and
      // then sleeping for good.
      std::lock_guard lock(mutex);
      released = true;
      open.notify_all();
    }
  };
  explicit HeldThumbnails(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  std::unique_ptr<jx::platform::Bitmap> Make(const std::string& path, std::int32_t side) override {
    std::unique_lock lock(gate_->mutex);
    // The predicate covers both a release that came before the wait and a wake-up without cause.
    // The lock stays held while files_.Make runs below, so sources that share a gate make their
    // thumbnails one at a time.
    gate_->open.wait(lock, [&] { return gate_->released; });
    return files_.Make(path, side);
  }

 private:
  std::shared_ptr<Gate> gate_;
  jx::preview::FileThumbnails files_;
};

class Form1Preview : public jx::test::WindowFixture {
 protected:
  std::string Picture(const char* name, int w, int h) {
    const std::string path = dir.file(name);
    WriteBmp(path, w, h);
    return path;
  }
  jx::window::PreviewWindow& Open() {
    Click("PushButton11");
    // An ASSERT macro returns nothing and so cannot stand in a function that returns a reference;
    // hence EXPECT_NE.
    EXPECT_NE(form->Preview(), nullptr);
    return *form->Preview();
  }
  // The title follows a plan that arrives after the click or the change has returned, so it is
  // polled instead of read once. Titles of earlier states are passed over while waiting. Callers
  // wrap the result in ASSERT_TRUE where the next checks read details that belong to the awaited
  // title.
  bool TitleBecomes(const std::string& title) {
    const bool reached =
        WaitFor([&] { return form->Preview()->windowTitle().toStdString() == title; });
    EXPECT_TRUE(reached) << form->Preview()->windowTitle().toStdString() << " != " << title;
    return reached;
  }
};

TEST_F(Form1Preview, OpensFromItsButtonOrCtrlPBesideTheWindow) {
  Start();
  auto* button = Control<QPushButton>("PushButton11");
  EXPECT_EQ(button->text(), "Preview");
  EXPECT_EQ(button->parentWidget()->objectName(), "Frame2");
  // Direct children share the frame's coordinates, so their geometries can be compared with the
  // button's as they are.
  for (QWidget* other :
       button->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == button) continue;
    EXPECT_FALSE(button->geometry().intersects(other->geometry()))
        << other->objectName().toStdString();
  }
  EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));

  auto* shortcut = form->findChild<QShortcut*>();
  ASSERT_NE(shortcut, nullptr);
  EXPECT_EQ(shortcut->key(), QKeySequence("Ctrl+P"));
  // Emitting the signal runs the connected slots at once, whether or not the window is active,
  // which a real key press would depend on.
  emit shortcut->activated();
  ASSERT_NE(form->Preview(), nullptr);
  EXPECT_TRUE(form->Preview()->isVisible());
  // Beside the window when the screen has room there, and wholly on the screen always.
  const QRect area = form->screen()->availableGeometry();
  const QRect placed = form->Preview()->frameGeometry();
  EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
  // The 8 pixels are the gap between the two windows. With a screen ending at x = 1919, a main
  // window ending at 535 and a preview 700 wide, 535 + 8 + 700 = 1243 fits, so the preview must
  // stand to the right. Without that room just the containment above is required.
  if (form->frameGeometry().right() + 8 + placed.width() <= area.right()) {
    EXPECT_GE(placed.x(), form->frameGeometry().right());
  }
  EXPECT_TRUE(TitleBecomes("Preview: nothing to join"));
}

TEST_F(Form1Preview, SaysWhereTheJoinIsCutAndWhatIsLeftOut) {
  Start();
  // Side by side the two readable pictures need 9000 + 9000 = 18000 pixels, more than the 16383
  // one part may have, so each gets a file of its own. The small heights keep the test quick.
  form->AppendPath(Picture("a.bmp", 9000, 3));
  form->AppendPath(dir.file("broken.bmp"));
  // The path was listed before this file existed; its contents are first needed when the preview
  // plans the join.
  std::ofstream(dir.file("broken.bmp")) << "BM not a picture";
  form->AppendPath(Picture("b.bmp", 9000, 2));
  jx::window::PreviewWindow& preview = Open();
  ASSERT_TRUE(TitleBecomes("Preview: 9000 \u00D7 3, 9000 \u00D7 2"));
  EXPECT_EQ(preview.DetailsText().toStdString(),
            "joined-1.bmp: 9000 \u00D7 3 pixels, 24 bits, BMP, 1 picture\n"
            "joined-2.bmp: 9000 \u00D7 2 pixels, 24 bits, BMP, 1 picture\n"
            "2 pictures, 2 files");
  const std::string warnings = preview.WarningsText().toStdString();
  EXPECT_NE(
      warnings.find("The output is cut into 2 files: any part may be at most 16383 pixels wide"),
      std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("Cannot be read, left out: broken.bmp: "), std::string::npos) << warnings;
  // On a first start the desktop folder is the one in Text1, so a file written by the preview
  // would turn up here.
  EXPECT_TRUE(fs::is_empty(Desktop()));  // nothing written
}

TEST_F(Form1Preview, NamesTheFileTheRunWrites) {
  using Exists = jx::window::OutputChoices::Exists;
  Start();
  const std::string out = dir.path().string() + "/out";
  Control<QLineEdit>("Text1")->setText(QString::fromStdString(out));
  form->AppendPath(Picture("a.bmp", 40, 30));
  jx::window::PreviewWindow& preview = Open();
  struct Case {
    Exists rule;
    std::vector<std::string> before;  // files in the folder before the run
    const char* written;
  };
  // With kNumber the first free name is wanted. In the last case the plain name itself is free,
  // yet "holiday grid-1.tif", named like a part of a cut output, already takes it, and (2) is
  // taken too, so (3) follows.
  const Case cases[] = {
      {Exists::kReplace, {"holiday grid.tif"}, "holiday grid.tif"},
      {Exists::kNumber, {}, "holiday grid.tif"},
      {Exists::kNumber, {"holiday grid.tif"}, "holiday grid (2).tif"},
      {Exists::kNumber, {"holiday grid-1.tif", "holiday grid (2).tif"}, "holiday grid (3).tif"},
  };
  for (const Case& c : cases) {
    // The folder is emptied for each case, since the file written by the case before would
    // otherwise shift the number. The files in c.before must be there before SetOutput asks for a
    // new plan.
    fs::remove_all(out);
    fs::create_directories(out);
    for (const std::string& name : c.before) std::ofstream(out + "/" + name) << "old";
    jx::window::OutputChoices choices;
    choices.format = "tif";
    choices.name = "holiday grid";
    choices.exists = c.rule;
    form->SetOutput(choices);
    const std::string line = std::string(c.written) + ":";
    EXPECT_TRUE(WaitFor([&] { return preview.DetailsText().toStdString().starts_with(line); }))
        << preview.DetailsText().toStdString() << " != " << line;
    Click("PushButton2");  // the run names its file the same way
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_TRUE(fs::exists(out + "/" + c.written)) << c.written;
    // Replacing adds no file and numbering adds one: the four cases end with 1 + 0 = 1, 0 + 1 = 1,
    // 1 + 1 = 2 and 2 + 1 = 3 files.
    EXPECT_EQ(files, c.before.size() + (c.rule == Exists::kReplace ? 0 : 1)) << c.written;
  }
}

TEST_F(Form1Preview, FortyPicturesLeftOutTakeOneLineAndTheLabelsStayApart) {
  Start();
  form->AppendPath(Picture("a.bmp", 400, 30));
  for (int i = 0; i < 40; ++i) {
    const std::string path = dir.file("broken" + std::to_string(i) + ".bmp");
    std::ofstream(path) << "BM not a picture";
    form->AppendPath(path);
  }
  jx::window::PreviewWindow& preview = Open();
  ASSERT_TRUE(TitleBecomes("Preview: 400 \u00D7 30"));
  EXPECT_EQ(preview.WarningLine().toStdString(), "40 warnings: 40 pictures left out.");
  // One line for each picture with a break between them: 40 lines hold 39 breaks.
  EXPECT_EQ(preview.WarningsText().count('\n'), 39);
  // The window does not grow with them: it stays on the screen.
  EXPECT_TRUE(form->screen()->availableGeometry().contains(preview.frameGeometry()));
  (void)preview.grab();
  const std::vector<QRectF> labels = preview.LeftOutLabels();
  ASSERT_EQ(labels.size(), 40u);
  // The picture's place on the canvas: a margin of 10 pixels, then its size at the current zoom.
  // At a zoom of 0.5 it would cover 200 by 15 pixels from (10, 10).
  const QRectF picture(10, 10, 400 * preview.Canvas().Zoom(), 30 * preview.Canvas().Zoom());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The picture is shrunk by a pixel on each side so that a label that merely touches its edge,
    // or is rounded onto it, does not count as covering it.
    EXPECT_FALSE(labels[i].intersects(picture.adjusted(1, 1, -1, -1))) << i;
    // Starting k below i compares each pair once, 40 * 39 / 2 = 780 pairs, and never a label with
    // itself.
    for (std::size_t k = 0; k < i; ++k) EXPECT_FALSE(labels[i].intersects(labels[k])) << i << k;
  }
}

TEST_F(Form1Preview, ZoomsAndPansAVeryTallStrip) {
  Start();
  // Stacked, the four make 4 * 4000 = 16000 rows, below the 16383 limit, so the strip stays one
  // part and one title entry.
  for (int i = 0; i < 4; ++i) {
    form->AppendPath(Picture(("s" + std::to_string(i) + ".bmp").c_str(), 60, 4000));
  }
  Control<QRadioButton>("Option2")->click();  // up and down
  jx::window::PreviewWindow& preview = Open();
  ASSERT_TRUE(TitleBecomes("Preview: 60 \u00D7 16000"));
  jx::window::PreviewCanvas& canvas = preview.Canvas();
  ASSERT_TRUE(canvas.Fitted());
  const double fit = canvas.Zoom();
  EXPECT_LT(fit, 0.1);
  // Each step multiplies the zoom by 1.25, so three steps give fit * 1.953125. Zooming by hand
  // also ends the fitted state, which Ctrl+0 must bring back below.
  canvas.ZoomBy(3);
  EXPECT_FALSE(canvas.Fitted());
  EXPECT_NEAR(canvas.Zoom(), fit * 1.25 * 1.25 * 1.25, 1e-9);
  canvas.Actual();
  EXPECT_DOUBLE_EQ(canvas.Zoom(), 1.0);
  EXPECT_GE(canvas.height(), 16000);
  // Panned by the scroll bar, then by a drag upwards.
  auto* scroll = preview.findChild<QScrollArea*>("PreviewScroll");
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(5000);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 5000);
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(30, 300));
  // A move has no button of its own, hence NoButton first; the held LeftButton goes into the set
  // of pressed buttons, which tells a drag from a plain move.
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 100), canvas.mapToGlobal(QPointF(30, 100)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&canvas, &move);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(30, 100));
  // The picture follows the pointer: dragged up from y = 300 to y = 100, the view moves 200 pixels
  // down the strip, 5000 + 200 = 5200.
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 5200);
  // The keys: Ctrl+- zooms out, Ctrl++ (typed with Shift or not) zooms in, Ctrl+0 fits again.
  QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
  // The zoom was 1 after Actual(), so one step out gives 1 / 1.25 = 0.8, and the next step in
  // brings it back to 1.
  EXPECT_NEAR(canvas.Zoom(), 1 / 1.25, 1e-9);
  QTest::keyClick(&preview, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NEAR(canvas.Zoom(), 1, 1e-9);
  // On many keyboards plus is typed as Shift with the equals key, so Ctrl and the bare equals key
  // has to zoom in as well.
  QTest::keyClick(&preview, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_NEAR(canvas.Zoom(), 1.25, 1e-9);
  QTest::keyClick(&preview, Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(canvas.Fitted());
  EXPECT_DOUBLE_EQ(canvas.Zoom(), fit);
}

TEST_F(Form1Preview, LabelsOfPicturesLeftOutStayApartAndInside) {
  Start();
  form->AppendPath(Picture("a.bmp", 400, 30));
  // Three marks at one point, the end of the only picture, each with a long name.
  for (const char* name :
       {"first-broken-picture-with-a-name-far-too-long-for-its-label.bmp",
        "second-broken-picture-with-a-name-far-too-long-for-its-label.bmp", "third.bmp"}) {
    std::ofstream(dir.file(name)) << "BM not a picture";
    form->AppendPath(dir.file(name));
  }
  jx::window::PreviewWindow& preview = Open();
  ASSERT_TRUE(TitleBecomes("Preview: 400 \u00D7 30"));
  (void)preview.grab();  // a paint
  const std::vector<QRectF> labels = preview.LeftOutLabels();
  ASSERT_EQ(labels.size(), 3u);
  // Labels and canvas are measured from the canvas's top left corner. The long names must neither
  // push a label past an edge nor onto another one, although the three marks fall on the same
  // point.
  const QRectF canvas(QPointF(0, 0), QSizeF(preview.CanvasSize()));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(canvas.contains(labels[i])) << i;
    for (std::size_t k = 0; k < i; ++k) EXPECT_FALSE(labels[i].intersects(labels[k])) << i << k;
  }
}

TEST_F(Form1Preview, FollowsTheListAndTheOptions) {
  Start();
  form->AppendPath(Picture("a.bmp", 40, 30));
  Open();
  ASSERT_TRUE(TitleBecomes("Preview: 40 \u00D7 30"));
  // Side by side the widths add up and the larger height counts: 40 + 20 = 60 by max(30, 50) = 50.
  // The capital BMP differs from the first entry's extension so that the output's name can show
  // which entry leads.
  form->AppendPath(Picture("b.BMP", 20, 50));
  ASSERT_TRUE(TitleBecomes("Preview: 60 \u00D7 50"));
  EXPECT_EQ(form->Preview()->DetailsText().left(11), "joined.bmp:");
  // Moved down: the first entry, and so the output's name, changes.
  form->List().Select(1);
  Click("PushButton5");
  // Swapping the entries leaves the size at 60 by 50, so the title cannot show that the new plan
  // has come; the name in the details can.
  ASSERT_TRUE(WaitFor([&] { return form->Preview()->DetailsText().startsWith("joined.BMP:"); }));
  Control<QRadioButton>("Option2")->click();
  // Stacked, the widths no longer add up: max(40, 20) = 40 by 30 + 50 = 80.
  ASSERT_TRUE(TitleBecomes("Preview: 40 \u00D7 80"));
  Control<QRadioButton>("Option7")->click();
  Control<QSlider>("Slider2")->setValue(50);
  // Half of 40 by 80. The title may first pass through the size for the slider's earlier value,
  // which the polling lets go by.
  ASSERT_TRUE(TitleBecomes("Preview: 20 \u00D7 40"));
  jx::LayoutChoices gap;
  gap.gap = 10;
  form->SetLayout(gap);
  // The gap is not reduced with the pictures: 15 + 25 + 10 = 50 rows, where a halved gap would
  // give 45.
  ASSERT_TRUE(TitleBecomes("Preview: 20 \u00D7 50"));
  Click("PushButton6");  // Clear List
  EXPECT_TRUE(TitleBecomes("Preview: nothing to join"));
}

TEST_F(Form1Preview, StaysResponsiveWhileThumbnailsLoad) {
  Start();
  auto gate = std::make_shared<HeldThumbnails::Gate>();
  // The source is set before the first picture is listed and before the preview opens, so no
  // thumbnail can come from another source.
  form->SetThumbnailSource(std::make_unique<HeldThumbnails>(gate));
  for (int i = 0; i < 100; ++i) {
    // The widths run through 30 to 36. Fourteen full rounds of seven give 14 * 231 = 3234, and the
    // last two pictures add 30 + 31, which makes the 3295 in the title below.
    form->AppendPath(Picture(("p" + std::to_string(i) + ".bmp").c_str(), 30 + i % 7, 20));
  }
  jx::window::PreviewWindow& preview = Open();
  // The plan arrives, and the event loop runs, while no thumbnail can be made.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(5);
  // Kept in a variable instead of asserted: a return from the test here would leave the gate shut
  // and the loader's thread waiting. The assertion follows once the gate is open.
  const bool planned = WaitFor([&] { return preview.Summary() != nullptr; });
  if (planned) {
    EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));  // timers still fire
    EXPECT_EQ(preview.windowTitle().toStdString(), "Preview: 3295 \u00D7 20");
    preview.grab();
    EXPECT_EQ(preview.ThumbnailsDrawn(), 0);
  }
  gate->Release();  // in any case, so the loader's thread can end
  ASSERT_TRUE(planned);
  // Thumbnails come in one by one and ThumbnailsDrawn() tells of painting, so each poll paints
  // anew. The total must reach exactly 100, one for each picture.
  EXPECT_TRUE(WaitFor([&] {
    preview.grab();
    return preview.ThumbnailsDrawn() == 100;
  }));
}

TEST_F(Form1Preview, ShowsTheCutsOfASlicedStrip) {
  Start();
  // Pages of drawing with white gutters of 50 rows at their top and bottom.
  for (int p = 0; p < 4; ++p) {
    jx::cDIBSection dib;
    ASSERT_TRUE(dib.Create(60, 400));
    for (int y = 0; y < 400; ++y) {
      // Rows are found through BytesPerScanLine, as the rows of a DIB are padded to a multiple of
      // 4 bytes. The pattern has gutters at both ends, so it does not matter whether row 0 is the
      // top or the bottom one.
      std::uint8_t* row =
          dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
      for (int x = 0; x < 180; ++x) {
        // The cast keeps the low byte, so x = 100, y = 100, p = 0 gives 1000, stored as 232.
        // Neighbouring bytes differ by 7 steps, so no row between the gutters is blank and a cut
        // there could not pass for one in a blank band.
        row[x] = y < 50 || y >= 350 ? 255 : static_cast<std::uint8_t>(x * 7 + y * 3 + p);
      }
    }
    const std::string path = dir.file("page" + std::to_string(p) + ".bmp");
    ASSERT_TRUE(dib.SavePicture(path));
    form->AppendPath(path);
  }
  Control<QRadioButton>("Option2")->click();
  jx::LayoutChoices choices;
  // The strip is 4 * 400 = 1600 rows high, so cuts are due at 400, 800 and 1200. Each falls where
  // two pages meet, amid 50 + 50 white rows, and can stay exactly there.
  choices.slice = 400;
  form->SetLayout(choices);
  jx::window::PreviewWindow& preview = Open();
  ASSERT_TRUE(TitleBecomes("Preview: 60 \u00D7 400, 60 \u00D7 400, 60 \u00D7 400, 60 \u00D7 400"));
  preview.grab();
  EXPECT_EQ(preview.CutsDrawn(), 3);
  EXPECT_NE(preview.WarningsText().toStdString().find("each cut in a blank band"),
            std::string::npos)
      << preview.WarningsText().toStdString();
}

TEST_F(Form1Preview, ShowsTheCutsOfASidewaysStrip) {
  Start();
  // The same pages turned: white gutters of 50 columns at their left and right.
  for (int p = 0; p < 4; ++p) {
    jx::cDIBSection dib;
    ASSERT_TRUE(dib.Create(400, 60));
    for (int y = 0; y < 60; ++y) {
      std::uint8_t* row =
          dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
      for (int x = 0; x < 400; ++x) {
        // All three bytes of a pixel must be 255 for a white gutter. A row holds 400 * 3 = 1200
        // bytes, and 3 * x + c steps through them.
        for (int c = 0; c < 3; ++c) {
          row[3 * x + c] =
              x < 50 || x >= 350 ? 255 : static_cast<std::uint8_t>(x * 7 + y * 3 + c + p);
        }
      }
    }
    const std::string path = dir.file("page" + std::to_string(p) + ".bmp");
    ASSERT_TRUE(dib.SavePicture(path));
    form->AppendPath(path);
  }
  jx::LayoutChoices choices;
  choices.slice = 400;
  form->SetLayout(choices);
  jx::window::PreviewWindow& preview = Open();
  ASSERT_TRUE(TitleBecomes("Preview: 400 \u00D7 60, 400 \u00D7 60, 400 \u00D7 60, 400 \u00D7 60"));
  preview.grab();
  // Four parts next to each other have three borders between them.
  EXPECT_EQ(preview.CutsDrawn(), 3);
  EXPECT_NE(preview.WarningsText().toStdString().find("each cut in a blank band"),
            std::string::npos)
      << preview.WarningsText().toStdString();
}

}  // namespace

// The frames and the captions sit where the plan puts them, at the preview's scale: a red
// border around each picture, and each caption's ink in its planned box under it.
TEST_F(Form1Preview, DrawsFramesAndCaptionsInTheirPlannedPlaces) {
  Start();
  form->AppendPath(Picture("a.bmp", 40, 30));
  form->AppendPath(Picture("b.bmp", 30, 24));
  jx::LayoutChoices choices;
  choices.captions.text = "{index}";
  choices.decorations.border = 2;
  choices.decorations.borderColour = jx::Rgba{255, 0, 0, 255};
  form->SetLayout(choices);
  jx::window::PreviewWindow& preview = Open();
  // Summary() is null until the first plan arrives, so it has to be tested before it is read. The
  // boxes are waited for as well, since the checks below index them.
  ASSERT_TRUE(WaitFor(
      [&] { return preview.Summary() && !preview.Summary()->run.plan.captions.boxes.empty(); }));
  jx::window::PreviewCanvas& canvas = preview.Canvas();
  const QImage drawn = canvas.grab().toImage();
  const double scale = canvas.Zoom() / canvas.devicePixelRatioF();
  const jx::JoinPlan& plan = preview.Summary()->run.plan;
  // The first tile's corner, the part's own, is where the red starts.
  QPoint first(drawn.width(), drawn.height());
  // first starts beyond the bottom right corner, so any red pixel lowers it, and an image without
  // red leaves it there for the assertion below to catch. The smallest x and y are taken apart
  // from each other, giving the corner of the red area.
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor c = drawn.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
        first = QPoint(std::min(first.x(), x), std::min(first.y(), y));
      }
    }
  }
  ASSERT_LT(first.x(), drawn.width());
  const jx::PlannedItem& item = plan.items[0];
  // The border is 2 wide and starts 2 before the picture. Taking that offset, scaled, from the
  // first red pixel gives the part's origin: an item at (2, 2) puts it at the red corner itself.
  const QPointF part = QPointF(first) - QPointF(item.x - 2, item.y - 2) * scale;
  const std::vector<QRectF>& boxes = canvas.TextBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const jx::PlannedCaption& box = plan.captions.boxes[i];
    const QRectF planned(part.x() + box.x * scale, part.y() + box.y * scale, box.width * scale,
                         plan.captions.lineHeight * scale);
    EXPECT_NEAR(boxes[i].x(), planned.x(), 1) << i;
    EXPECT_NEAR(boxes[i].y(), planned.y(), 1) << i;
    EXPECT_NEAR(boxes[i].width(), planned.width(), 1) << i;
    EXPECT_NEAR(boxes[i].height(), planned.height(), 1) << i;
    // Each dark pixel adds 1. The colour's value is its largest component, so the red border, at
    // about 255, is never taken for ink.
    int ink = 0;
    // The box is widened to whole pixels and clipped to the image, because pixelColor may be asked
    // for nothing outside it.
    const QRect inside = planned.toAlignedRect().intersected(drawn.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x)
        ink += drawn.pixelColor(x, y).value() < 90;
    }
    EXPECT_GT(ink, 5) << i;
  }
}
