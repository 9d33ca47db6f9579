// The "Layout..." button: its dialog, its settings and the run that takes them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "ScrolledPage.h"
#include "WindowFixture.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "window/FrameSample.h"
#include "window/LayoutDialog.h"

namespace {

namespace fs = std::filesystem;
using jx::Align;
using jx::FitMode;
using jx::LayoutChoices;
using jx::Rgba;
using jx::window::LayoutDialog;

// Works the layout dialog as a user would, through the "Layout..." button, and checks the choices
// the window holds, the text stored for the next start and the files a run writes. Tests call
// Start themselves, so they can store values beforehand. Calling it again stands for the next
// start of the program, which has to read the same choices back.
class Form1Layout : public jx::test::WindowFixture {
 protected:
  // Clicks "Layout...", lets `fill` work on the dialog once it shows, then presses `button`.
  void InDialog(const std::function<void(LayoutDialog&)>& fill,
                QDialogButtonBox::StandardButton button) {
    // Stays false if no layout dialog opens. A failed ASSERT inside the callback leaves the
    // callback alone, so this is what tells the test that `fill` never ran.
    bool seen = false;
    // The timer is set before the click because the click does not return until the dialog is
    // closed. It fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<LayoutDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      fill(*dialog);
      auto* box = dialog->findChild<QDialogButtonBox*>();
      // A click on a disabled button does nothing, so a refused OK leaves the dialog open and the
      // next line closes it. Without that the modal loop would never end.
      box->button(button)->click();
      if (dialog->isVisible()) dialog->reject();  // OK refused: leave the dialog anyway
    });
    Click("PushButton10");
    EXPECT_TRUE(seen);
  }
  template <typename T>
  static T* In(LayoutDialog& d, const char* name) {
    // Searches at any depth, so controls on the pages are found too. The name must belong to a
    // control of type T, otherwise the test fails here and gets null.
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
        // The name is accepted with a capital and is stored in its number form, #000080.
        In<QLineEdit>(d, "LayoutBackground")->setText("Navy");
        // The fourth entry fits to a number of pixels, and the next line gives the number.
        // Together they are stored as the plain text "120".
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
        // The third entry is a fixed cell size, which the next two lines set to 300 by 250.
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
        // The fifth entry fits into a box. It is stored under the same key as the pixel fit, and
        // the form of the text tells them apart: "120" is a length and "640x480" a box.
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
        // The reset has to come first. The fixed cells from before keep the justified length
        // disabled.
        In<QPushButton>(d, "LayoutReset")->click();
        In<QSpinBox>(d, "LayoutJustify")->setValue(1920);
      },
      QDialogButtonBox::Ok);
  LayoutChoices justified;
  justified.justify = 1920;
  EXPECT_EQ(form->Layout(), justified);
  EXPECT_EQ(Stored("LayoutJustify"), "1920");
  // The dialog opens with the justified length of 1920 still set. Choosing the cell of the largest
  // picture drops it to 0, since the two exclude each other.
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
        // A good value beside the bad one. The dialog is refused as a whole, so this gap must not
        // reach the window either.
        In<QSpinBox>(d, "LayoutGap")->setValue(4);
        In<QLineEdit>(d, "LayoutBackground")->setText("#12345");
        EXPECT_FALSE(d.Acceptable());
        EXPECT_FALSE(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
      },
      QDialogButtonBox::Ok);
  EXPECT_TRUE(form->Layout().IsDefault());
}

TEST_F(Form1Layout, EachBadStoredValueFallsBackToItsDefaultAlone) {
  // Stored before Start, which reads them. The texts are bad in different ways: below the range,
  // above it, empty, with a letter after the number, a border whose colour half is unknown, a
  // shadow with too few parts. None of them may spoil the good one.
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
  Store("LayoutCaption", "{nope}");
  Store("LayoutCaptionSize", "2");
  Store("LayoutCaptionColour", "ink");
  Store("LayoutBorder", "4:nothing");
  Store("LayoutRadius", "-1");
  Store("LayoutShadow", "1,2");
  Start();
  LayoutChoices expected;
  expected.wrap = 4;
  EXPECT_EQ(form->Layout(), expected);
  // Bad values are replaced without a message. The one good value is enough for the custom
  // caption.
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(Caption(), "Layout... (custom)");
}

TEST_F(Form1Layout, TheSketchFollowsTheChoices) {
  LayoutDialog dialog(LayoutChoices{}, false);
  dialog.resize(600, 300);
  dialog.show();
  auto* sketch = dialog.findChild<jx::window::LayoutSketch*>("LayoutSketch");
  ASSERT_NE(sketch, nullptr);
  // Grabbing paints the sketch at once instead of waiting for a paint event, so the count read
  // after it belongs to the current choices.
  sketch->grab();  // paints
  EXPECT_EQ(sketch->Parts(), 1);
  LayoutChoices c;
  // Seven pictures in rows of two make rows of 2, 2, 2 and 1, and one row a file then makes four
  // files.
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
  // With a JPEG as the first entry the run writes joined.jpg. The run compared with the command
  // line starts with Tiles.png and writes joined.png.
  form->AppendPath(samples + "Sunset.jpg");
  form->AppendPath(samples + "Tiles.png");
  Click("PushButton2");
  EXPECT_TRUE(Reports().empty());
  const auto joined = jx::platform::ProbePicture((dir.path() / "out/joined.jpg").string());
  // The margin stands on both sides and the gap once between the pictures, which makes 538 pixels
  // across and 248 down. The height is the taller picture's 240 plus the margins.
  EXPECT_EQ(joined.width, 4 + 320 + 10 + 200 + 4);
  EXPECT_EQ(joined.height, 4 + 240 + 4);

  // A transparent background cannot go into the JPEG the list names: said, nothing written.
  services.ClearRecords();
  // The first run's file is removed, so a file found below could only come from the second.
  fs::remove(dir.path() / "out/joined.jpg");
  c.background = Rgba{0, 0, 0, 0};
  form->SetLayout(c);
  Click("PushButton2");
  ASSERT_EQ(PlainMessages().size(), 1u);
  EXPECT_NE(PlainMessages()[0].find("transparency"), std::string::npos) << PlainMessages()[0];
  EXPECT_FALSE(fs::exists(dir.path() / "out/joined.jpg"));
  EXPECT_FALSE(form->IsBusy());
}

TEST_F(Form1Layout, WordsAndFramesAreKeptUnderTheirKeysAndRestored) {
  Start();
  InDialog(
      [&](LayoutDialog& d) {
        In<QLineEdit>(d, "LayoutCaption")->setText("{stem} {width}x{height}");
        In<QComboBox>(d, "LayoutCaptionPlace")->setCurrentIndex(1);
        In<QLineEdit>(d, "LayoutTitle")->setText("Sheet {part} of {parts}");
        In<QLineEdit>(d, "LayoutFooter")->setText("{date}");
        In<QCheckBox>(d, "LayoutNumber")->setChecked(true);
        In<QLineEdit>(d, "LayoutCaptionFont")->setText("DejaVu Serif");
        In<QSpinBox>(d, "LayoutCaptionSize")->setValue(22);
        In<QLineEdit>(d, "LayoutCaptionColour")->setText("navy");
        In<QSpinBox>(d, "LayoutBorder")->setValue(3);
        In<QLineEdit>(d, "LayoutBorderColour")->setText("#ff0000");
        In<QSpinBox>(d, "LayoutRadius")->setValue(8);
        auto* shadowX = In<QSpinBox>(d, "LayoutShadowX");
        EXPECT_FALSE(shadowX->isEnabled());  // nothing to move while there is no shadow
        In<QCheckBox>(d, "LayoutShadow")->setChecked(true);
        shadowX->setValue(-2);
        In<QSpinBox>(d, "LayoutShadowY")->setValue(5);
        In<QSpinBox>(d, "LayoutShadowBlur")->setValue(6);
        // The last two digits are the alpha: hex 40 is 64, as expected below.
        In<QLineEdit>(d, "LayoutShadowColour")->setText("#00000040");
        // The ranges are the options'.
        EXPECT_EQ(In<QSpinBox>(d, "LayoutCaptionSize")->minimum(), jx::kMinCaptionSize);
        EXPECT_EQ(In<QSpinBox>(d, "LayoutBorder")->maximum(), jx::kMaxBorder);
        EXPECT_EQ(In<QSpinBox>(d, "LayoutRadius")->maximum(), jx::kMaxRadius);
        EXPECT_EQ(shadowX->minimum(), -jx::kMaxShadow);
      },
      QDialogButtonBox::Ok);
  LayoutChoices expected;
  jx::CaptionChoices& words = expected.captions;
  words.text = "{stem} {width}x{height}";
  words.place = jx::CaptionPlace::kAbove;
  words.title = "Sheet {part} of {parts}";
  words.footer = "{date}";
  words.number = true;
  words.font = "DejaVu Serif";
  words.size = 22;
  words.colour = Rgba{0, 0, 128, 255};
  jx::Decorations& frames = expected.decorations;
  frames.border = 3;
  frames.borderColour = Rgba{255, 0, 0, 255};
  frames.radius = 8;
  frames.shadow = true;
  frames.shadowX = -2;
  frames.shadowY = 5;
  frames.shadowBlur = 6;
  frames.shadowColour = Rgba{0, 0, 0, 64};
  EXPECT_EQ(form->Layout(), expected);
  EXPECT_EQ(Caption(), "Layout... (custom)");
  // What belongs together is stored under one key: the border as width and colour, the shadow as
  // both offsets, blur and colour. Colour names turn into numbers, so "navy" comes back as
  // "#000080".
  const std::pair<const char*, const char*> keys[] = {
      {"LayoutCaption", "{stem} {width}x{height}"},
      {"LayoutCaptionPlace", "above"},
      {"LayoutTitle", "Sheet {part} of {parts}"},
      {"LayoutFooter", "{date}"},
      {"LayoutNumber", "1"},
      {"LayoutCaptionFont", "DejaVu Serif"},
      {"LayoutCaptionSize", "22"},
      {"LayoutCaptionColour", "#000080"},
      {"LayoutBorder", "3:#ff0000"},
      {"LayoutRadius", "8"},
      {"LayoutShadow", "-2,5,6,#00000040"},
  };
  for (const auto& [key, value] : keys) EXPECT_EQ(Stored(key), value) << key;
  Start();
  EXPECT_EQ(form->Layout(), expected);

  // A field no template has, or a colour the program does not know, cannot be taken.
  InDialog(
      [&](LayoutDialog& d) {
        for (const auto& [name, text] :
             {std::pair{"LayoutCaption", "{nmae}"}, std::pair{"LayoutTitle", "{part"},
              std::pair{"LayoutShadowColour", "mauvish"}}) {
          auto* field = In<QLineEdit>(d, name);
          // The good text is put back after each try, so the next one is refused for its own field
          // and not for this one.
          const QString kept = field->text();
          field->setText(text);
          EXPECT_FALSE(d.Acceptable()) << name;
          EXPECT_FALSE(In<QLabel>(d, "LayoutNote")->text().isEmpty()) << name;
          field->setText(kept);
          EXPECT_TRUE(d.Acceptable()) << name;
        }
        // A family that is not installed is taken, and the note says what stands in for it.
        In<QLineEdit>(d, "LayoutCaptionFont")->setText("No Such Family Anywhere");
        EXPECT_TRUE(d.Acceptable());
        EXPECT_TRUE(In<QLabel>(d, "LayoutNote")->text().startsWith("No font family"))
            << In<QLabel>(d, "LayoutNote")->text().toStdString();
        // The missing font alone would be accepted. This bad caption gets OK refused, so the font
        // is dropped with it and the choices stay as they were.
        In<QLineEdit>(d, "LayoutCaption")->setText("{nmae}");
      },
      QDialogButtonBox::Ok);
  EXPECT_EQ(form->Layout(), expected);

  // Turned off again: the plain join, whatever the greyed-out fields still show.
  InDialog(
      [&](LayoutDialog& d) {
        for (const char* name : {"LayoutCaption", "LayoutTitle", "LayoutFooter"}) {
          In<QLineEdit>(d, name)->clear();
        }
        In<QCheckBox>(d, "LayoutNumber")->setChecked(false);
        In<QSpinBox>(d, "LayoutBorder")->setValue(0);
        In<QSpinBox>(d, "LayoutRadius")->setValue(0);
        In<QCheckBox>(d, "LayoutShadow")->setChecked(false);
        EXPECT_FALSE(In<QLineEdit>(d, "LayoutCaptionFont")->isEnabled());
      },
      QDialogButtonBox::Ok);
  EXPECT_TRUE(form->Layout().IsDefault());
  // The shadow's key holds "0" when it is off, in place of the four values.
  EXPECT_EQ(Stored("LayoutShadow"), "0");
}

// Every field of the words and frames pages can be reached from the keyboard: a mnemonic of
// its own on its page, none taken twice there or by the pages' tabs.
TEST_F(Form1Layout, WordsAndFramesHaveMnemonics) {
  LayoutDialog dialog(LayoutChoices{}, false);
  auto* tabs = dialog.findChild<QTabWidget*>("LayoutPages");
  ASSERT_NE(tabs, nullptr);
  // Gives the letter after the first ampersand, in lower case so that "&D" and "&d" count as the
  // same key. Text without an ampersand gives a null QChar.
  const auto mnemonic = [](const QString& text) {
    const auto at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
  };
  std::set<QChar> taken;
  for (int i = 0; i < tabs->count(); ++i) {
    EXPECT_TRUE(taken.insert(mnemonic(tabs->tabText(i))).second) << i;
  }
  for (const int page : {2, 3}) {
    // The tabs' letters work from whichever page is in front, so they count as used on both pages.
    // Each page starts from a fresh copy, so the two pages may use the same letter.
    std::set<QChar> used = taken;
    std::set<QWidget*> reached;
    // A label's mnemonic moves the focus to its buddy, so the buddy is what is reached. Labels
    // without one are plain text.
    for (auto* label : tabs->widget(page)->findChildren<QLabel*>()) {
      if (!label->buddy()) continue;
      EXPECT_TRUE(used.insert(mnemonic(label->text())).second) << label->text().toStdString();
      reached.insert(label->buddy());
    }
    for (auto* check : tabs->widget(page)->findChildren<QCheckBox*>()) {
      EXPECT_TRUE(used.insert(mnemonic(check->text())).second) << check->text().toStdString();
      reached.insert(check);
    }
    // The check from the other side: an input field on the page must be among those reached. Inner
    // edits of compound controls are skipped, as they are part of the control around them.
    for (auto* field : tabs->widget(page)->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QLineEdit*>(field) || qobject_cast<QSpinBox*>(field) ||
                           qobject_cast<QComboBox*>(field) || qobject_cast<QCheckBox*>(field);
      if (!control || qobject_cast<QLineEdit*>(field->parentWidget())) continue;
      if (qobject_cast<QAbstractSpinBox*>(field->parentWidget())) continue;  // a spin box's edit
      EXPECT_TRUE(field->focusPolicy() & Qt::TabFocus) << field->objectName().toStdString();
      // The shadow's second offset sits beside the first, reached by Tab from it.
      if (field->objectName() == "LayoutShadowY") continue;
      EXPECT_TRUE(reached.count(field)) << field->objectName().toStdString();
    }
  }
}

TEST_F(Form1Layout, TheSampleShowsTheBorderAsTheJoinDrawsIt) {
  LayoutDialog dialog(LayoutChoices{}, false);
  auto* sample = dialog.findChild<jx::window::FrameSample*>("LayoutSample");
  ASSERT_NE(sample, nullptr);
  const QImage plain = sample->Image();
  ASSERT_FALSE(plain.isNull());
  // The dialog's own fields are changed, and the sample must follow without OK.
  In<QSpinBox>(dialog, "LayoutBorder")->setValue(5);
  In<QLineEdit>(dialog, "LayoutBorderColour")->setText("#ff0000");
  const QImage framed = sample->Image();
  EXPECT_NE(framed, plain);
  EXPECT_GT(framed.width(), plain.width());
  // Five pixels of red under the first picture, which is shorter than its row, and the
  // background past them.
  const jx::PlannedItem& item = sample->Plan().items.front();
  // The column runs through the middle of the picture, away from its corners, and `below` is the
  // first row under it. Rows `below` to `below + 4` are the border and `below + 5` is past it.
  const int x = item.x + item.width / 2, below = item.y + item.height;
  for (int y = below; y < below + 5; ++y)
    EXPECT_EQ(framed.pixelColor(x, y), QColor(255, 0, 0)) << y;
  EXPECT_EQ(framed.pixelColor(x, below + 5), QColor(240, 240, 240));
  // A caption: the sample grows by its box, and its ink is in the box the plan gives.
  In<QLineEdit>(dialog, "LayoutCaption")->setText("{name}");
  const QImage captioned = sample->Image();
  EXPECT_GT(captioned.height(), framed.height());
  ASSERT_FALSE(sample->Plan().captions.boxes.empty());
  const jx::PlannedCaption& box = sample->Plan().captions.boxes.front();
  // Counts the dark pixels within the box, one text line high. The exact shape of the letters
  // depends on the font, so more than ten are enough.
  int ink = 0;
  for (int by = box.y; by < box.y + sample->Plan().captions.lineHeight; ++by) {
    for (int bx = box.x; bx < box.x + box.width; ++bx)
      ink += captioned.pixelColor(bx, by).value() < 100;
  }
  EXPECT_GT(ink, 10);
}

// A join from the window with words and frames is the file the command line makes with the
// same options.
TEST_F(Form1Layout, AFramedCaptionedRunIsTheCommandLinesFile) {
  Start();
  fs::create_directories(dir.path() / "out");
  // Both results are called joined.png, so each side gets a folder of its own.
  fs::create_directories(dir.path() / "cli");
  Control<QLineEdit>("Text1")->setText(QString::fromStdString((dir.path() / "out").string()));
  const std::string samples = std::string(JX_BUILD_BIN) + "/Samples/";
  // The same settings as the options in the command below. The colour 32, 64, 128 is #204080
  // there, and the shadow keeps its defaults on both sides.
  LayoutChoices c;
  c.gap = 6;
  c.captions.text = "{name}";
  c.captions.number = true;
  c.decorations.border = 3;
  c.decorations.borderColour = Rgba{32, 64, 128, 255};
  c.decorations.radius = 6;
  c.decorations.shadow = true;
  form->SetLayout(c);
  form->AppendPath(samples + "Tiles.png");
  form->AppendPath(samples + "Sunset.jpg");
  Click("PushButton2");
  EXPECT_TRUE(Reports().empty());
  // The single quotes keep the shell from touching the braces, and the double quotes allow for
  // spaces in the paths.
  const std::string command = std::string("\"") + JX_BUILD_BIN +
                              "/juxtaplex-join\" -q --gap 6 --caption '{name}' --number "
                              "--border 3:#204080 --radius 6 --shadow -O \"" +
                              (dir.path() / "cli/joined.png").string() + "\" \"" + samples +
                              "Tiles.png\" \"" + samples + "Sunset.jpg\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Reads a whole file unchanged. A file that cannot be opened gives an empty string, so the
  // window's bytes are checked first: two empty strings would compare equal.
  const auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string window = bytes(dir.path() / "out/joined.png");
  ASSERT_FALSE(window.empty());
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print both files.
  EXPECT_TRUE(window == bytes(dir.path() / "cli/joined.png"));
}

// A folder of scrolled captures, the option ticked in the dialog: the page comes back whole.
TEST_F(Form1Layout, ScrolledCapturesComeBackAsOnePage) {
  Start();
  fs::create_directories(dir.path() / "out");
  Control<QLineEdit>("Text1")->setText(QString::fromStdString((dir.path() / "out").string()));
  // The captures follow one another down the page, so the pictures must be joined in that
  // direction.
  Control<QRadioButton>("Option2")->click();
  jx::test::PageContent content;
  content.height = 500;
  // The captures show parts of one drawn page at scroll positions 0, 90, 210 and 350. The page
  // they must add up to comes back with them as `page.page`.
  const jx::test::Captures page =
      jx::test::Capture(jx::test::DrawContent(content), jx::test::DrawBar(content.width, 30, 3, 90),
                        jx::test::DrawBar(content.width, 20, 4, 180), 200, {0, 90, 210, 350});
  // PNG loses no pixel values, which the exact comparison at the end relies on. The files are
  // added in scroll order.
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
  // The sizes are settled first, as comparing the pixel bytes says nothing useful when they
  // differ.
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
        // isHidden asks about the field itself. isVisible would also be false when its page is
        // merely not the one in front.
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
        // The length chosen for the other direction is still there, so both directions share one
        // setting.
        EXPECT_EQ(slice->value(), 2000);
        // Zero turns slicing off, and the tolerance is enabled again as soon as a length is set.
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
