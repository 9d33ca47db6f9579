// The "Layout..." button: its dialog, its settings and the run that takes them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "ScrolledPage.h"
#include "WindowFixture.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "window/LayoutDialog.h"

namespace {

namespace fs = std::filesystem;
using jx::Align;
using jx::FitMode;
using jx::LayoutChoices;
using jx::Rgba;
using jx::window::LayoutDialog;

class Form1Layout : public jx::test::WindowFixture {
 protected:
  // Clicks "Layout...", lets `fill` work on the dialog once it shows, then presses `button`.
  void InDialog(const std::function<void(LayoutDialog&)>& fill,
                QDialogButtonBox::StandardButton button) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<LayoutDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      fill(*dialog);
      auto* box = dialog->findChild<QDialogButtonBox*>();
      box->button(button)->click();
      if (dialog->isVisible()) dialog->reject();  // OK refused: leave the dialog anyway
    });
    Click("PushButton10");
    EXPECT_TRUE(seen);
  }
  template <typename T>
  static T* In(LayoutDialog& d, const char* name) {
    T* control = d.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  std::string Caption() { return Control<QPushButton>("PushButton10")->text().toStdString(); }
};

TEST_F(Form1Layout, TheButtonSitsInThePictureFormationFrame) {
  Start();
  auto* button = Control<QPushButton>("PushButton10");
  EXPECT_EQ(button->parentWidget()->objectName(), "Frame2");
  EXPECT_EQ(Caption(), "Layout...");
  // In free space: clear of both options.
  for (const char* option : {"Option1", "Option2"}) {
    EXPECT_FALSE(button->geometry().intersects(Control<QRadioButton>(option)->geometry()))
        << option;
  }
  EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
  EXPECT_TRUE(form->Layout().IsDefault());
}

TEST_F(Form1Layout, ChoicesMadeInTheDialogAreKeptAndRestored) {
  Start();
  InDialog(
      [&](LayoutDialog& d) {
        In<QComboBox>(d, "LayoutAlign")->setCurrentIndex(1);
        In<QSpinBox>(d, "LayoutGap")->setValue(6);
        In<QSpinBox>(d, "LayoutMargin")->setValue(3);
        In<QLineEdit>(d, "LayoutBackground")->setText("Navy");
        In<QComboBox>(d, "LayoutFit")->setCurrentIndex(3);
        In<QSpinBox>(d, "LayoutFitPixels")->setValue(120);
        In<QSpinBox>(d, "LayoutWrap")->setValue(3);
        In<QSpinBox>(d, "LayoutMaxSize")->setValue(5000);
        In<QSpinBox>(d, "LayoutPerFile")->setValue(2);
        In<QCheckBox>(d, "LayoutStitch")->setChecked(true);
        In<QComboBox>(d, "LayoutColourSpace")->setCurrentIndex(1);
      },
      QDialogButtonBox::Ok);
  LayoutChoices expected;
  expected.align = Align::kCentre;
  expected.gap = 6;
  expected.margin = 3;
  expected.background = Rgba{0, 0, 128, 255};
  expected.fit = FitMode::kPixels;
  expected.fitPixels = 120;
  expected.wrap = 3;
  expected.maxSize = 5000;
  expected.perFile = 2;
  expected.stitch = true;
  expected.colourSpace = jx::ColourSpaceChoice::kSrgb;
  EXPECT_EQ(form->Layout(), expected);
  EXPECT_EQ(Caption(), "Layout... (custom)");
  EXPECT_EQ(Stored("LayoutAlign"), "centre");
  EXPECT_EQ(Stored("LayoutBackground"), "#000080");
  EXPECT_EQ(Stored("LayoutFit"), "120");
  EXPECT_EQ(Stored("LayoutStitch"), "1");
  EXPECT_EQ(Stored("LayoutColourSpace"), "srgb");

  Start();  // the next start restores them
  EXPECT_EQ(form->Layout(), expected);
  EXPECT_EQ(Caption(), "Layout... (custom)");

  // Cancel keeps what was there, whatever the dialog showed.
  InDialog([&](LayoutDialog& d) { In<QSpinBox>(d, "LayoutGap")->setValue(50); },
           QDialogButtonBox::Cancel);
  EXPECT_EQ(form->Layout(), expected);

  // "Reset to defaults" and OK: the plain join again, and the plain caption.
  InDialog([&](LayoutDialog& d) { In<QPushButton>(d, "LayoutReset")->click(); },
           QDialogButtonBox::Ok);
  EXPECT_TRUE(form->Layout().IsDefault());
  EXPECT_EQ(Caption(), "Layout...");
  EXPECT_EQ(Stored("LayoutGap"), "0");
  Start();
  EXPECT_TRUE(form->Layout().IsDefault());
}

TEST_F(Form1Layout, CellsSizesAndJustifiedRowsAreKeptAndRestored) {
  Start();
  InDialog(
      [&](LayoutDialog& d) {
        In<QSpinBox>(d, "LayoutGap")->setValue(4);
        In<QSpinBox>(d, "LayoutGapY")->setValue(9);
        In<QComboBox>(d, "LayoutCell")->setCurrentIndex(2);
        In<QSpinBox>(d, "LayoutCellWidth")->setValue(300);
        In<QSpinBox>(d, "LayoutCellHeight")->setValue(250);
        // Cells keep one size: the justified length cannot be chosen with them.
        EXPECT_FALSE(In<QSpinBox>(d, "LayoutJustify")->isEnabled());
        In<QComboBox>(d, "LayoutValign")->setCurrentIndex(1);
        In<QCheckBox>(d, "LayoutCellFill")->setChecked(true);
        In<QSpinBox>(d, "LayoutSizeWidth")->setValue(1080);
        In<QSpinBox>(d, "LayoutSizeHeight")->setValue(1080);
        In<QComboBox>(d, "LayoutAlignRows")->setCurrentIndex(2);
        In<QComboBox>(d, "LayoutFit")->setCurrentIndex(4);
        In<QSpinBox>(d, "LayoutFitBoxWidth")->setValue(640);
        In<QSpinBox>(d, "LayoutFitBoxHeight")->setValue(480);
        In<QComboBox>(d, "LayoutMap")->setCurrentIndex(3);
      },
      QDialogButtonBox::Ok);
  LayoutChoices expected;
  expected.gap = 4;
  expected.gapY = 9;
  expected.cell = {300, 250};
  expected.alongAlign = Align::kCentre;
  expected.cellFill = true;
  expected.size = {1080, 1080};
  expected.alignRows = Align::kEnd;
  expected.fit = FitMode::kBox;
  expected.fitBox = {640, 480};
  expected.mapFormat = jx::MapFormat::kTexturePacker;
  EXPECT_EQ(form->Layout(), expected);
  EXPECT_EQ(Stored("LayoutMap"), "texturepacker");
  EXPECT_EQ(Stored("LayoutGap"), "4,9");
  EXPECT_EQ(Stored("LayoutCell"), "300x250");
  EXPECT_EQ(Stored("LayoutSize"), "1080x1080");
  EXPECT_EQ(Stored("LayoutFit"), "640x480");
  EXPECT_EQ(Stored("LayoutValign"), "centre");
  Start();
  EXPECT_EQ(form->Layout(), expected);

  // Without cells, a justified row; the largest picture's cell.
  InDialog(
      [&](LayoutDialog& d) {
        In<QPushButton>(d, "LayoutReset")->click();
        In<QSpinBox>(d, "LayoutJustify")->setValue(1920);
      },
      QDialogButtonBox::Ok);
  LayoutChoices justified;
  justified.justify = 1920;
  EXPECT_EQ(form->Layout(), justified);
  EXPECT_EQ(Stored("LayoutJustify"), "1920");
  InDialog([&](LayoutDialog& d) { In<QComboBox>(d, "LayoutCell")->setCurrentIndex(1); },
           QDialogButtonBox::Ok);
  EXPECT_TRUE(form->Layout().cellAuto);
  EXPECT_EQ(form->Layout().justify, 0);
  EXPECT_EQ(Stored("LayoutCell"), "auto");
}

TEST_F(Form1Layout, AColourTheProgramDoesNotKnowCannotBeAccepted) {
  Start();
  InDialog(
      [&](LayoutDialog& d) {
        In<QSpinBox>(d, "LayoutGap")->setValue(4);
        In<QLineEdit>(d, "LayoutBackground")->setText("#12345");
        EXPECT_FALSE(d.Acceptable());
        EXPECT_FALSE(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
      },
      QDialogButtonBox::Ok);
  EXPECT_TRUE(form->Layout().IsDefault());
}

TEST_F(Form1Layout, EachBadStoredValueFallsBackToItsDefaultAlone) {
  Store("LayoutAlign", "middle");
  Store("LayoutGap", "-3");
  Store("LayoutMargin", "9999999");
  Store("LayoutBackground", "not a colour");
  Store("LayoutFit", "0");
  Store("LayoutWrap", "4");  // good: kept
  Store("LayoutMaxSize", "12x");
  Store("LayoutPerFile", "");
  Store("LayoutStitch", "yes");
  Store("LayoutColourSpace", "wide");
  Start();
  LayoutChoices expected;
  expected.wrap = 4;
  EXPECT_EQ(form->Layout(), expected);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(Caption(), "Layout... (custom)");
}

TEST_F(Form1Layout, TheSketchFollowsTheChoices) {
  LayoutDialog dialog(LayoutChoices{}, false);
  dialog.resize(600, 300);
  dialog.show();
  auto* sketch = dialog.findChild<jx::window::LayoutSketch*>("LayoutSketch");
  ASSERT_NE(sketch, nullptr);
  sketch->grab();  // paints
  EXPECT_EQ(sketch->Parts(), 1);
  LayoutChoices c;
  c.wrap = 2;
  c.perFile = 1;  // one row a file: seven pictures in four parts
  dialog.SetChoices(c);
  sketch->grab();
  EXPECT_EQ(sketch->Parts(), 4);
  EXPECT_EQ(dialog.Choices(), c);
}

TEST_F(Form1Layout, ARunFromTheWindowTakesTheChoices) {
  Start();
  fs::create_directories(dir.path() / "out");
  Control<QLineEdit>("Text1")->setText(QString::fromStdString((dir.path() / "out").string()));
  const std::string samples = std::string(JX_BUILD_BIN) + "/Samples/";
  LayoutChoices c;
  c.gap = 10;
  c.margin = 4;
  form->SetLayout(c);
  form->AppendPath(samples + "Sunset.jpg");
  form->AppendPath(samples + "Tiles.png");
  Click("PushButton2");
  EXPECT_TRUE(Reports().empty());
  const auto joined = jx::platform::ProbePicture((dir.path() / "out/joined.jpg").string());
  EXPECT_EQ(joined.width, 4 + 320 + 10 + 200 + 4);
  EXPECT_EQ(joined.height, 4 + 240 + 4);

  // A transparent background cannot go into the JPEG the list names: said, nothing written.
  services.ClearRecords();
  fs::remove(dir.path() / "out/joined.jpg");
  c.background = Rgba{0, 0, 0, 0};
  form->SetLayout(c);
  Click("PushButton2");
  ASSERT_EQ(PlainMessages().size(), 1u);
  EXPECT_NE(PlainMessages()[0].find("transparency"), std::string::npos) << PlainMessages()[0];
  EXPECT_FALSE(fs::exists(dir.path() / "out/joined.jpg"));
  EXPECT_FALSE(form->IsBusy());
}

// A folder of scrolled captures, the option ticked in the dialog: the page comes back whole.
TEST_F(Form1Layout, ScrolledCapturesComeBackAsOnePage) {
  Start();
  fs::create_directories(dir.path() / "out");
  Control<QLineEdit>("Text1")->setText(QString::fromStdString((dir.path() / "out").string()));
  Control<QRadioButton>("Option2")->click();
  jx::test::PageContent content;
  content.height = 500;
  const jx::test::Captures page =
      jx::test::Capture(jx::test::DrawContent(content), jx::test::DrawBar(content.width, 30, 3, 90),
                        jx::test::DrawBar(content.width, 20, 4, 180), 200, {0, 90, 210, 350});
  for (std::size_t i = 0; i < page.shots.size(); ++i) {
    const fs::path shot = dir.path() / ("shot" + std::to_string(i) + ".png");
    jx::platform::WritePng(*page.shots[i].ToBitmap(), shot.string());
    form->AppendPath(shot.string());
  }
  InDialog([&](LayoutDialog& d) { In<QCheckBox>(d, "LayoutStitch")->setChecked(true); },
           QDialogButtonBox::Ok);
  Click("PushButton2");
  EXPECT_TRUE(Reports().empty());
  const auto out = jx::test::Image::FromBitmap(
      *jx::platform::LoadPicture((dir.path() / "out/joined.png").string()));
  ASSERT_EQ(out.width, page.page.width);
  ASSERT_EQ(out.height, page.page.height);
  EXPECT_TRUE(out.bgr == page.page.bgr);
}

}  // namespace

TEST_F(Form1Layout, SlicingIsOfferedBothWaysAndKept) {
  Start();
  // Left to right: a strip cut at blank columns.
  InDialog(
      [&](LayoutDialog& d) {
        auto* slice = In<QSpinBox>(d, "LayoutSlice");
        EXPECT_FALSE(slice->isHidden());
        slice->setValue(2000);
      },
      QDialogButtonBox::Ok);
  EXPECT_EQ(form->Layout().slice, 2000);
  Control<QRadioButton>("Option2")->click();
  InDialog(
      [&](LayoutDialog& d) {
        auto* slice = In<QSpinBox>(d, "LayoutSlice");
        auto* tolerance = In<QSpinBox>(d, "LayoutSliceTolerance");
        EXPECT_FALSE(slice->isHidden());
        EXPECT_EQ(slice->value(), 2000);
        slice->setValue(0);
        EXPECT_FALSE(tolerance->isEnabled());  // nothing to tune while slicing is off
        slice->setValue(3000);
        EXPECT_TRUE(tolerance->isEnabled());
        tolerance->setValue(24);
      },
      QDialogButtonBox::Ok);
  EXPECT_EQ(form->Layout().slice, 3000);
  EXPECT_EQ(form->Layout().sliceTolerance, 24);
  EXPECT_EQ(Stored("LayoutSlice"), "3000");
  EXPECT_EQ(Stored("LayoutSliceTolerance"), "24");
  Start();
  EXPECT_EQ(form->Layout().slice, 3000);
}
