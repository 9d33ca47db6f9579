// The window's start-up, settings, folder choice, help message, pointer rules and skin.
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QTest>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include "FifoWatch.h"
#include "WindowFixture.h"
#include "platform/core/BuildSettings.h"
#include "platform/core/ErrorReport.h"

namespace {

using jx::services::MessageButtons;
using jx::services::MessageIcon;
using jx::window::Form1;

// Adds nothing to the fixture; its own type gives these tests a suite name of their own.
class Form1Start : public jx::test::WindowFixture {};

TEST_F(Form1Start, BuildsTheControlsAsLaidOut) {
  Form1& w = Start();
  EXPECT_EQ(w.size(), QSize(536, 606));
  EXPECT_EQ(w.windowTitle(), "Juxtaplex");
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);  // it can grow
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  struct Expected {
    const char* name;
    const char* caption;
    QRect geometry;
  };
  const Expected buttons[] = {
      {"PushButton8", "Help", {8, 8, 520, 27}},
      {"PushButton3", "Move Up", {472, 42, 56, 80}},
      {"PushButton5", "Move Down", {472, 130, 56, 80}},
      {"PushButton1", "Add Image File(s)", {8, 217, 256, 27}},
      {"PushButton4", "Add All Image File(s) In Folder", {272, 217, 256, 27}},
      {"PushButton6", "Clear List", {8, 251, 256, 27}},
      {"PushButton7", "Load Sample/Example Files", {272, 251, 256, 27}},
      {"PushButton9", "...", {456, 20, 48, 23}},
      {"PushButton2", "Start Joining", {8, 536, 520, 27}},
  };
  for (const Expected& b : buttons) {
    auto* button = Control<QPushButton>(b.name);
    // Asserted, not just expected, because the next lines read through the pointer.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), b.caption);
    EXPECT_EQ(button->geometry(), b.geometry) << b.name;
  }
  EXPECT_EQ(Control<QGroupBox>("Frame2")->title(), "Picture Formation");
  EXPECT_EQ(Control<QGroupBox>("Frame1")->title(), "Join Images As..");
  EXPECT_EQ(Control<QGroupBox>("Frame3")->title(), "Save Results To This Folder");
  EXPECT_EQ(Control<QRadioButton>("Option1")->text(), "Left and right (horizontal)");
  EXPECT_EQ(Control<QRadioButton>("Option2")->text(), "Up and down (vertical)");
  EXPECT_EQ(Control<QRadioButton>("Option6")->text(), "Full-sized");
  EXPECT_EQ(Control<QRadioButton>("Option7")->text(), "Reduced-size:");
  auto* slider = Control<QSlider>("Slider2");
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 100);
  EXPECT_EQ(slider->singleStep(), 1);
  EXPECT_EQ(slider->pageStep(), 5);
  EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->text(), "Progress Bar");
  EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->geometry(), QRect(8, 571, 520, 27));
  auto& list = w.List();
  EXPECT_EQ(list.objectName(), "ListView1");
  EXPECT_EQ(list.headerItem()->text(0), "Image File(s)");
  EXPECT_EQ(list.columnWidth(0), 433);
  EXPECT_EQ(list.geometry(), QRect(8, 42, 456, 169));
  EXPECT_EQ(list.toolTip(),
            "Drag and drop files here. Double-click item to remove it. Move | line to right and "
            "out of window to reveal full names.");
  // Every control shows whole inside the window with its margin.
  for (QWidget* child : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Hidden children take no room on the window, so their geometry says nothing about the layout.
    if (!child->isVisible()) continue;
    EXPECT_TRUE(QRect(0, 0, 536, 606).contains(child->geometry()))
        << child->objectName().toStdString();
  }
}

TEST_F(Form1Start, TheExtraRoomOfALargerWindowGoesToTheList) {
  Form1& w = Start();
  // Past the fitting to the screen that follows the window's showing, which would otherwise
  // come after the resize on a busy machine.
  QTest::qWait(150);
  w.resize(1200, 900);
  jx::test::App().processEvents();
  // The growth over the design size of 536 by 606: 664 across and 294 down. The list should take
  // all of it, from 456 by 169 to 1120 by 463, while buttons below it move down by 294 and keep
  // their height.
  const int dx = 1200 - 536;
  const int dy = 900 - 606;
  EXPECT_EQ(w.List().geometry(), QRect(8, 42, 456 + dx, 169 + dy));
  EXPECT_EQ(Control<QPushButton>("PushButton8")->geometry(), QRect(8, 8, 520 + dx, 27));
  // right() is the last column inside the rectangle, x + width - 1. With a margin of 8 the last
  // column used is 1200 - 8 - 1 = 1191.
  EXPECT_EQ(Control<QPushButton>("PushButton3")->geometry().right(), 1200 - 9);
  EXPECT_EQ(Control<QPushButton>("PushButton2")->geometry(), QRect(8, 536 + dy, 520 + dx, 27));
  EXPECT_EQ(Control<QPushButton>("PushButton4")->geometry().right(), 1200 - 9);
  // This button lies in Frame3 and is measured against the frame's width. At the design size it
  // ends at 456 + 48 = 504, which with the margin of 16 makes 520.
  EXPECT_EQ(Control<QPushButton>("PushButton9")->geometry().right() + 1 + 16,
            Control<QGroupBox>("Frame3")->width());
  // The controls keep their order and stay apart; all of them inside the window.
  auto inside = [&](int width, int height) {
    // Run for the enlarged and for the smallest window, so it takes the size as arguments.
    // Containment alone would let controls cover each other, hence the comparisons of edges after
    // the loop.
    for (QWidget* child : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible()) continue;
      EXPECT_TRUE(QRect(0, 0, width, height).contains(child->geometry()))
          << child->objectName().toStdString() << " at " << width << " x " << height;
    }
    EXPECT_LT(Control<QPushButton>("PushButton5")->geometry().bottom(),
              Control<QPushButton>("PushButton1")->geometry().top());
    EXPECT_LT(Control<QPushButton>("PushButton3")->geometry().bottom(),
              Control<QPushButton>("PushButton5")->geometry().top());
  };
  inside(1200, 900);
  // The smallest window, for a small screen, keeps every control with a row of the list.
  w.resize(100, 100);
  jx::test::App().processEvents();
  // Asking for 100 by 100 is less than the window allows, so Qt holds it at the minimum size.
  EXPECT_EQ(w.size(), w.minimumSize());
  EXPECT_GE(w.List().height(), 40);
  inside(w.width(), w.height());
}

TEST_F(Form1Start, FirstStartUsesDefaultsAndWritesThem) {
  Form1& w = Start();
  EXPECT_TRUE(Control<QRadioButton>("Option1")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("Option2")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>("Option6")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("Option7")->isChecked());
  EXPECT_EQ(Control<QSlider>("Slider2")->value(), 40);
  // The desktop folder gets its trailing slash before it is shown and stored.
  EXPECT_EQ(Control<QLineEdit>("Text1")->text().toStdString(), Desktop() + "/");
  EXPECT_EQ(Stored("Text1"), Desktop() + "/");
  EXPECT_EQ(Stored("Option1"), "True");
  EXPECT_EQ(Stored("Option2"), "False");
  EXPECT_EQ(Stored("Option6"), "True");
  EXPECT_EQ(Stored("Option7"), "False");
  // The slider's 40 is not written at a first start, unlike the options and the folder; its key
  // appears once the value changes.
  EXPECT_EQ(Stored("Slider2"), "<missing>");
  EXPECT_TRUE(services.Messages().empty());
  EXPECT_EQ(w.ApplicationTitleText(), "Juxtaplex");
  EXPECT_FALSE(w.IsBusy());
}

// A FIFO under the settings file's name: the window starts on its defaults with one report,
// never waiting for a writer.
TEST_F(Form1Start, ASettingsFifoGivesTheDefaultsAndOneReport) {
  const std::string ini = store.FileFor("Tarnwell").toStdString();
  // mkfifo does not make missing folders, so the parent has to exist first.
  std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
  ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
  // The watch has to be in place before the window is built, since start-up is when the settings
  // are read and a plain open could block for want of a writer.
  jx::test::FifoWatch watch(ini);
  Start();
  EXPECT_FALSE(watch.Fired()) << "the window waited on the FIFO";
  EXPECT_TRUE(Control<QRadioButton>("Option1")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("Option2")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>("Option6")->isChecked());
  EXPECT_EQ(Control<QSlider>("Slider2")->value(), 40);
  EXPECT_EQ(Control<QLineEdit>("Text1")->text().toStdString(), Desktop() + "/");
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The report has to name the file as well as the reason, so that it can be found and removed.
  EXPECT_NE(reports[0].find(ini + ": not a regular file"), std::string::npos) << reports[0];
  Control<QRadioButton>("Option2")->click();  // a change is not written, nor told again
  EXPECT_EQ(Reports().size(), 1u);
  // status() looks at the file without opening it, so the check itself cannot block. The FIFO must
  // still be there, not replaced by a settings file.
  EXPECT_EQ(std::filesystem::status(ini).type(), std::filesystem::file_type::fifo);
}

TEST_F(Form1Start, RestoresWhatWasStored) {
  Store("Option1", "False");
  // The values use several spellings on purpose: "true" in small letters, "0" for false and "-1"
  // for true have to be read like "True" and "False".
  Store("Option2", "true");
  Store("Option6", "0");
  Store("Option7", "-1");
  Store("Slider2", "73");
  // A stored folder is shown as it stands; no slash is added to it at start-up.
  Store("Text1", "/srv/out");
  Start();
  EXPECT_FALSE(Control<QRadioButton>("Option1")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>("Option2")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("Option6")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>("Option7")->isChecked());
  EXPECT_EQ(Control<QSlider>("Slider2")->value(), 73);
  EXPECT_EQ(Control<QLineEdit>("Text1")->text(), "/srv/out");
  // Choosing at start-up writes the pair in the program's own words.
  EXPECT_EQ(Stored("Option1"), "False");
  // It was stored as "true", and Option7 as "-1". Restoring a chosen option runs the same writing
  // as a click, which turns both into "True".
  EXPECT_EQ(Stored("Option2"), "True");
  EXPECT_EQ(Stored("Option7"), "True");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Form1Start, EmptyStoredFolderStaysEmpty) {
  // A stored empty text is not the same as a missing key, which would bring the desktop folder.
  Store("Text1", "");
  Start();
  EXPECT_EQ(Control<QLineEdit>("Text1")->text(), "");
}

TEST_F(Form1Start, NoDesktopFolderIsReportedAtStep142) {
  services.SetDesktopFolder("");
  Start();
  ASSERT_EQ(Reports().size(), 1u);
  // With no stored folder and no desktop there is nothing to put into Text1, so the field stays
  // empty and the one report names the step that sets it.
  EXPECT_EQ(Reports()[0], jx::FormatErrorReport("Path not found", "Form1.Form_Load", 142));
  EXPECT_EQ(Control<QLineEdit>("Text1")->text(), "");
}

TEST_F(Form1Start, BadStoredValuesAreReportedAtTheirSteps) {
  struct Case {
    const char* key;
    const char* value;
    const char* partner;  // stored "False" first, so that restoring it does not rewrite the key
    int step;
    const char* description;
  };
  // Steps go up in the order the values are read. Option2 and Option7 need their partners stored
  // as "False": if Option1 were restored as chosen, it would write "False" over the bad "Option2"
  // before that is read. A slider value that is no number is a type mismatch, while 0 and 101 are
  // numbers outside 1 to 100.
  const Case cases[] = {
      {"Option1", "maybe", nullptr, 132, "Type mismatch"},
      {"Option2", "", "Option1", 134, "Type mismatch"},
      {"Option6", "yes", nullptr, 136, "Type mismatch"},
      {"Option7", "1O", "Option6", 138, "Type mismatch"},
      {"Slider2", "forty", nullptr, 140, "Type mismatch"},
      {"Slider2", "0", nullptr, 140, "Invalid property value"},
      {"Slider2", "101", nullptr, 140, "Invalid property value"},
  };
  // The choice each option has before settings are read, which a value that cannot be used must
  // leave as it is.
  const std::map<std::string, bool> design = {
      {"Option1", true}, {"Option2", false}, {"Option6", true}, {"Option7", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Each case starts from an empty store and an empty record, so exactly one report can be asked
    // for and no value of an earlier case is read.
    std::filesystem::remove_all(dir.path() / "config");
    services.ClearRecords();
    if (c.partner != nullptr) Store(c.partner, "False");
    Store(c.key, c.value);
    Start();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], jx::FormatErrorReport(c.description, "Form1.Form_Load", c.step));
    const auto& box = services.Messages().front();
    EXPECT_EQ(box.icon, MessageIcon::kWarning);
    EXPECT_EQ(box.buttons, MessageButtons::kOk);
    // The option keeps its initial design, the slider stays at 40.
    if (design.count(c.key) != 0) {
      // The map is const, so at() is used; operator[] could insert a key and is not available.
      EXPECT_EQ(Control<QRadioButton>(c.key)->isChecked(), design.at(c.key));
    }
    EXPECT_EQ(Control<QSlider>("Slider2")->value(), 40);
    // Start-up went on after the failing step.
    EXPECT_EQ(Control<QLineEdit>("Text1")->text().toStdString(), Desktop() + "/");
  }
}

TEST_F(Form1Start, RestoringAChosenOptionRewritesItsPair) {
  // Choosing "Left and right" at start-up writes both layout keys before "Option2" is read, so
  // a stored pair with both set comes back as the first alone.
  Store("Option1", "True");
  Store("Option2", "True");
  Start();
  EXPECT_TRUE(Control<QRadioButton>("Option1")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("Option2")->isChecked());
  // The stored file has been corrected along with the buttons, so the next start reads a pair that
  // agrees.
  EXPECT_EQ(Stored("Option2"), "False");
}

TEST_F(Form1Start, BothLayoutsFalseLeavesNeitherChosen) {
  Store("Option1", "False");
  Store("Option2", "False");
  Start();
  auto* option1 = Control<QRadioButton>("Option1");
  auto* option2 = Control<QRadioButton>("Option2");
  EXPECT_FALSE(option1->isChecked());
  EXPECT_FALSE(option2->isChecked());
  // Neither button is chosen, so this click has no partner to switch off, yet both keys must be
  // written: "False" for Option1 and "True" for Option2.
  option2->click();
  EXPECT_TRUE(option2->isChecked());
  EXPECT_EQ(Stored("Option1"), "False");
  EXPECT_EQ(Stored("Option2"), "True");
}

TEST_F(Form1Start, ChangesAreWrittenAtOnce) {
  Start();
  Control<QRadioButton>("Option2")->click();
  EXPECT_FALSE(Control<QRadioButton>("Option1")->isChecked());
  EXPECT_EQ(Stored("Option1"), "False");
  EXPECT_EQ(Stored("Option2"), "True");
  // The options form two pairs. Choosing in this one must leave Option2 chosen in the other, which
  // the restart below confirms.
  Control<QRadioButton>("Option7")->click();
  EXPECT_EQ(Stored("Option6"), "False");
  EXPECT_EQ(Stored("Option7"), "True");
  // A click on the chosen option keeps it chosen.
  Control<QRadioButton>("Option7")->click();
  EXPECT_TRUE(Control<QRadioButton>("Option7")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("Option6")->isChecked());
  Control<QSlider>("Slider2")->setValue(55);
  EXPECT_EQ(Stored("Slider2"), "55");
  // setText emits textChanged but not textEdited, so the setting is written for changes made by
  // code as well as for typed ones.
  Control<QLineEdit>("Text1")->setText("/typed/here");
  EXPECT_EQ(Stored("Text1"), "/typed/here");
  // And they survive a restart.
  Start();
  // The controls are looked up anew, because Start() has built another window over the same stored
  // settings.
  EXPECT_TRUE(Control<QRadioButton>("Option2")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>("Option7")->isChecked());
  EXPECT_EQ(Control<QSlider>("Slider2")->value(), 55);
  EXPECT_EQ(Control<QLineEdit>("Text1")->text(), "/typed/here");
}

TEST_F(Form1Start, FolderChooserAddsOneTrailingSlash) {
  Start();
  auto* text1 = Control<QLineEdit>("Text1");
  services.AnswerFolder("/data/Pictures");
  Click("PushButton9");
  EXPECT_EQ(text1->text(), "/data/Pictures/");
  EXPECT_EQ(services.FolderPrompts().back(), "Please select folder:");
  // The root already ends in a slash and must not become "//".
  services.AnswerFolder("/");
  Click("PushButton9");
  EXPECT_EQ(text1->text(), "/");
  // No answer was prepared for this prompt, which counts as cancelling: neither the field nor the
  // stored value may change.
  Click("PushButton9");  // cancelled
  EXPECT_EQ(text1->text(), "/");
  EXPECT_EQ(Stored("Text1"), "/");
}

TEST_F(Form1Start, HelpMessageWordForWord) {
  // The constants are compared as strings; comparing two character pointers would compare
  // addresses. With another home page Help takes a different path, so the test has nothing to
  // check.
  if (std::string(jx::settings::kHomePage) != jx::settings::kPlaceholderHomePage) {
    GTEST_SKIP() << "this build names a home page; Help opens it";
  }
  Start();  // no manual beside the program
  Click("PushButton8");
  ASSERT_EQ(services.Messages().size(), 1u);
  const auto& box = services.Messages()[0];
  // The manual's path, where a person can look for it.
  const std::string manual =
      std::filesystem::path(ProgramFolder() + "/../doc/juxtaplex/manual.html")
          .lexically_normal()
          .string();
  // The path in the message is written without "..", so the expected one is normalised too.
  // lexically_normal works on the text alone and does not need the file to exist.
  EXPECT_EQ(box.text, "The manual is not installed. It is normally at:\r\r" + manual +
                          "\r\rQuestions? Please contact Team Tarnwell at " +
                          jx::settings::kContactPage);
  EXPECT_EQ(box.text.find(".NET"), std::string::npos);
  EXPECT_EQ(box.title, "Juxtaplex");
  EXPECT_EQ(box.icon, MessageIcon::kNone);
  EXPECT_EQ(box.buttons, MessageButtons::kOk);
}

TEST_F(Form1Start, HelpOpensTheInstalledManual) {
  if (std::string(jx::settings::kHomePage) != jx::settings::kPlaceholderHomePage) {
    GTEST_SKIP() << "this build names a home page; Help opens it";
  }
  // The manual sits in doc/juxtaplex beside the program's folder, as share/doc/juxtaplex sits
  // beside share/juxtaplex.
  const std::string manual = dir.path().string() + "/doc/juxtaplex/manual.html";
  // The manual is put in place before Start() and before Help is clicked. The opened path is
  // compared as text, so it must come out in the plain form without "..".
  std::filesystem::create_directories(dir.path() / "doc/juxtaplex");
  std::ofstream(manual) << "<html></html>";
  Start();
  Click("PushButton8");
  EXPECT_EQ(services.OpenedFiles(), std::vector<std::string>{manual});
  EXPECT_TRUE(services.Messages().empty());

  // A desktop with no browser for it says so and names the manual, so it can be opened by hand.
  services.ClearRecords();
  // The file is still there; just opening it fails now. Help must then fall back to a message
  // instead of an error report.
  services.SetOpenFileWorks(false);
  Click("PushButton8");
  ASSERT_EQ(services.Messages().size(), 1u);
  const std::string& text = services.Messages()[0].text;
  EXPECT_NE(text.find("could not be opened"), std::string::npos) << text;
  EXPECT_NE(text.find(manual), std::string::npos) << text;
  EXPECT_EQ(text.find(".NET"), std::string::npos) << text;
  EXPECT_NE(text.find(jx::settings::kContactPage), std::string::npos);
  // Its path is offered for copying.
  EXPECT_EQ(services.CopyOffers(), std::vector<std::string>{manual});
  EXPECT_EQ(services.Messages()[0].title, "Juxtaplex");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Form1Start, FolderFieldSelectsItsTextOnFocus) {
  Start();
  auto* text1 = Control<QLineEdit>("Text1");
  // Clears what start-up may have selected, so that the selection found later comes from the focus
  // event.
  text1->deselect();
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(text1, &focusIn);
  // Pending events are run before the check, so that a selection put off until after the focus
  // event is counted too.
  jx::test::App().processEvents();
  EXPECT_EQ(text1->selectionStart(), 0);
  EXPECT_EQ(text1->selectedText(), text1->text());
}

TEST_F(Form1Start, WindowCarriesTheApplicationIcon) {
  // The icon is read from the program's folder at start-up, so it has to be copied there before
  // Start().
  std::filesystem::copy_file(std::string(JX_BUILD_BIN) + "/juxtaplex.ico",
                             ProgramFolder() + "/juxtaplex.ico");
  Form1& w = Start();
  EXPECT_FALSE(w.windowIcon().isNull());
  // An .ico file holds several images; at least four sizes have to survive the loading.
  EXPECT_GE(w.windowIcon().availableSizes().size(), 4);
}

TEST_F(Form1Start, HomePageVisitOnceInAHundred) {
  // The two fractions lie on either side of a border: 0.065 * 100 = 6.5 draws 7, while 0.07 * 100
  // = 7 already draws 8. Of the two, the draw of 7 opens the page.
  services.SetRandomFraction(0.065);  // draws 7
  Start();
  EXPECT_EQ(services.RandomizeCalls(), 1);
  EXPECT_EQ(services.OpenedAddresses(), std::vector<std::string>{jx::settings::kHomePage});
  services.ClearRecords();
  services.SetRandomFraction(0.07);  // draws 8
  Start();
  EXPECT_TRUE(services.OpenedAddresses().empty());
}

class PointerRules : public jx::test::WindowFixture {
 protected:
  // Sends a move without buttons to a point just inside the widget. sendEvent returns after the
  // event has been handled, so the pointer can be checked on the next line.
  void Move(QWidget* over) {
    QMouseEvent event(QEvent::MouseMove, QPointF(2, 2), over->mapToGlobal(QPointF(2, 2)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(over, &event);
  }
};

TEST_F(PointerRules, HandOverButtonsDefaultOverFramesHourglassStays) {
  const std::string built = std::string(JX_BUILD_BIN) + "/HAND-M.CUR";
  std::filesystem::copy_file(built, ProgramFolder() + "/HAND-M.CUR");
  Form1& w = Start();
  EXPECT_TRUE(w.HandLoaded());
  Move(Control<QPushButton>("PushButton1"));
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kCustom);
  // A cursor made from an image reports BitmapCursor, which shows that the hand file itself is in
  // use.
  EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
  Move(Control<QGroupBox>("Frame1"));
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kDefault);
  Move(Control<QPushButton>("PushButton9"));  // inside a frame
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kCustom);
  Move(&w);  // the window's background
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kDefault);
  // The hand is brought back first, so that the move over the list has something to reset; from
  // the background the pointer was already the default one.
  Move(Control<QPushButton>("PushButton2"));
  // A list gets its mouse events in its viewport, not in the outer widget.
  Move(w.List().viewport());
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kDefault);
  w.SetBusyPointer(true);
  // While the window is busy, neither a button nor a frame may change the hourglass, though each
  // would set the pointer otherwise.
  Move(Control<QPushButton>("PushButton8"));
  Move(Control<QGroupBox>("Frame3"));
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kBusy);
  EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
  w.SetBusyPointer(false);
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kDefault);
}

TEST_F(PointerRules, MissingOrBrokenHand) {
  Form1& w = Start();
  EXPECT_FALSE(w.HandLoaded());
  EXPECT_TRUE(Reports().empty());  // a missing hand is no error
  // The window still counts as showing its own pointer, but with no image to use the shape stays
  // the ordinary arrow.
  Move(Control<QPushButton>("PushButton1"));
  EXPECT_EQ(w.WindowPointer(), Form1::Pointer::kCustom);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

  // A file that is there but cannot be read as a cursor is reported, unlike a missing one. The
  // window is started again because the hand is loaded at start-up.
  std::ofstream(ProgramFolder() + "/HAND-M.CUR") << "not a cursor";
  Start();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("Form1.Form_Load at line 106"), std::string::npos);
}

TEST_F(Form1Start, SkinTakesTheButtonFaceColour) {
  // The first window has no skin file and shows what changes: a white background and no skin.
  Form1& plain = Start();
  EXPECT_FALSE(plain.Skinned());
  EXPECT_EQ(plain.palette().color(QPalette::Window), QColor(Qt::white));
  std::filesystem::create_directories(ProgramFolder() + "/x");
  std::ofstream(ProgramFolder() + "/x/o.cjs") << "QPushButton { color: navy; }";
  Form1& skinned = Start();
  EXPECT_TRUE(skinned.Skinned());
  // Compared with the application's palette, since the skinned window's own has been altered. The
  // file's text becomes the style sheet as it stands.
  EXPECT_EQ(skinned.palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(skinned.styleSheet(), "QPushButton { color: navy; }");
  EXPECT_TRUE(Reports().empty());
}

}  // namespace

namespace {

// A settings store whose writes fail, as a full disk or a read-only folder makes them.
class FailingStore : public jx::services::MemorySettingsStore {
 public:
  // Just the writing is overridden. Reading still works and finds an empty store, so the window
  // takes its defaults and then fails to store them.
  void Set(const std::string&, const std::string&, const std::string&,
           const std::string&) override {
    jx::Raise(75, "Path/File access error");
  }
};

TEST(Form1Settings, FailingWritesAreReportedOnceAndNeverCrash) {
  // Built by hand instead of through the fixture, to put in this store. The order matters: locals
  // are destroyed in reverse, so the window goes before the services and the services before the
  // store they use.
  FailingStore store;
  jx::services::ScriptedServices services(store);
  services.SetDesktopFolder("/tmp");
  jx::window::Form1 w(services, jx::files::TheRealFileSystem());
  // Counted once start-up is over, so that the changes below are measured on their own.
  const auto reports = services.Messages().size();
  EXPECT_GE(reports, 1u);  // start-up wrote the defaults
  auto* text1 = w.findChild<QLineEdit*>("Text1");
  text1->setText("/a");
  // Two texts, an option and the slider each try to write and fail, which could make four or more
  // messages; together they may add one at most.
  text1->setText("/ab");
  w.findChild<QRadioButton*>("Option2")->click();
  w.findChild<QSlider*>("Slider2")->setValue(12);
  // The choice holds in the window even though it could not be stored.
  EXPECT_TRUE(w.findChild<QRadioButton*>("Option2")->isChecked());
  EXPECT_LE(services.Messages().size(), reports + 1);
}

}  // namespace
