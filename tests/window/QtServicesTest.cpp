// The window services on Qt: the modal boxes answer as the program expects (each box here is
// answered by a timer, so nothing waits for a person), the desktop folder falls back to home,
// and the settings store keeps text values in an INI file.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include <sys/stat.h>

#include "FifoWatch.h"
#include "WindowFixture.h"
#include "platform/core/RuntimeError.h"
#include "window/LayoutDialog.h"
#include "window/OutputDialog.h"
#include "window/QtWindowServices.h"

namespace {

using jx::services::MessageAnswer;
using jx::services::MessageButtons;
using jx::services::MessageIcon;

// Googletest builds a new fixture for each test, so every test starts with its own store and
// services.
class QtServices : public ::testing::Test {
 protected:
  QtServices() : store(QString::fromStdString(dir.path().string())), services(store, "Juxtaplex") {}

  // Runs `act` on the modal box once it shows.
  void WhenModal(std::function<void(QWidget*)> act) {
    // The timer can fire only when an event loop runs, and the next one is the loop the modal box
    // starts. So this has to be called before the blocking call that opens the box; called after
    // it, nobody would answer.
    QTimer::singleShot(0, [act = std::move(act)] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      act(modal);
    });
  }

  // Members are built in the order they are declared. The store takes its folder from dir and the
  // services take the store, so this order must stay.
  jx::test::TempDir dir;
  jx::window::QtSettingsStore store;
  jx::window::QtWindowServices services;
};

TEST_F(QtServices, MessageBoxShowsPlainTextAndReturnsTheButton) {
  // The lambda fills these by reference while MessageBox is still blocking, so they are ready to
  // compare once it returns.
  std::string seenTitle;
  std::string seenText;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    seenTitle = box->windowTitle().toStdString();
    seenText = box->text().toStdString();
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    box->button(QMessageBox::Yes)->click();
  });
  // An empty title is replaced by the name given to the services, and each carriage return becomes
  // a line feed, so "\r\r" leaves one blank line. The tags come through untouched.
  EXPECT_EQ(services.MessageBox("<b>a</b>\r\rb", MessageButtons::kYesNo, MessageIcon::kNone, ""),
            MessageAnswer::kYes);
  EXPECT_EQ(seenTitle, "Juxtaplex");
  EXPECT_EQ(seenText, "<b>a</b>\n\nb");

  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Application Error");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(
      services.MessageBox("x", MessageButtons::kOk, MessageIcon::kWarning, "Application Error"),
      MessageAnswer::kOk);
}

TEST_F(QtServices, AMessageBoxIsWideEnoughForItsTitle) {
  const std::string title = "A title a good deal longer than the one word of text below it";
  int width = 0;
  int needed = 0;
  // The message is a single short word, so a box wide enough can have got its width only from the
  // title. The layout is settled with adjustSize before measuring.
  WhenModal([&](QWidget* box) {
    box->adjustSize();
    width = box->width();
    needed = box->fontMetrics().horizontalAdvance(QString::fromStdString(title));
    static_cast<QMessageBox*>(box)->accept();
  });
  services.MessageBox("Done.", MessageButtons::kOk, MessageIcon::kNone, title);
  EXPECT_GT(width, needed);
}

TEST_F(QtServices, TheEndOfARunOffersTheFolderAndThePicture) {
  struct Case {
    const char* button;
    MessageAnswer answer;
  };
  for (const Case& c :
       {Case{"OK", MessageAnswer::kOk}, Case{"Open Folder", MessageAnswer::kOpenFolder},
        Case{"Open Picture", MessageAnswer::kOpenPicture}}) {
    QString shown;
    bool plain = true;  // names are shown as they are, never read as markup
    // The labels are read before the click, since the click ends the box.
    WhenModal([&](QWidget* box) {
      for (QLabel* label : box->findChildren<QLabel*>()) {
        shown += label->text() + "|";
        // Labels without text are passed over, because their format says nothing about how names
        // are shown.
        if (!label->text().isEmpty()) plain = plain && label->textFormat() == Qt::PlainText;
      }
      for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        // An ampersand in a button's text marks its shortcut letter, so it is taken out before
        // comparing.
        if (b->text().remove('&') == c.button) b->click();
      }
    });
    EXPECT_EQ(services.DoneBox("Done.", "Wrote <b>a</b>.png in /tmp/"), c.answer) << c.button;
    EXPECT_TRUE(shown.contains("Done.|")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Wrote <b>a</b>.png in /tmp/")) << shown.toStdString();
    EXPECT_TRUE(plain);
  }
}

// Escape closes every box, as Cancel (or No, or OK where that is the only way out) would: the
// end of a run offers three buttons, where the toolkit chooses no escape button of its own.
TEST_F(QtServices, EscapeClosesEveryBox) {
  int stayed = 0;  // boxes Escape left open (then closed, so the test goes on)
  // Works in two stages: the first timer presses Escape inside the box's own loop, the second
  // looks 100 ms later whether the box is still there. A box that stayed is counted and then
  // closed, so its call returns with the count already raised and the test cannot hang.
  auto escape = [&] {
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      QTest::keyClick(modal, Qt::Key_Escape);
      // The box may be deleted before this timer fires, perhaps while a later box is showing. The
      // QPointer then turns null, and it ties the check to the box that got the key, not to
      // whichever is open now.
      QTimer::singleShot(100, [&, box = QPointer<QWidget>(modal)] {
        if (!box || !box->isVisible()) return;
        ++stayed;
        if (auto* dialog = qobject_cast<QDialog*>(box.data())) dialog->done(QDialog::Rejected);
      });
    });
  };
  escape();
  EXPECT_EQ(services.DoneBox("Done.", "Wrote a.png in /tmp/"), MessageAnswer::kOk);
  EXPECT_EQ(stayed, 0) << "the end of a run";
  escape();
  EXPECT_EQ(services.MessageBox("x", MessageButtons::kOk, MessageIcon::kWarning, ""),
            MessageAnswer::kOk);
  escape();
  // With Yes and No there is no Cancel, so Escape has to count as the answer that does nothing.
  EXPECT_EQ(services.MessageBox("Replace?", MessageButtons::kYesNo, MessageIcon::kNone, ""),
            MessageAnswer::kNo);
  escape();
  EXPECT_EQ(services.InputBox("Enter:", "", "jpg"), "");
  escape();
  EXPECT_EQ(services.ChooseFolder("Folder"), "");
  escape();
  EXPECT_TRUE(services.OpenFiles("Add", {{"Pictures", {"*.png"}}}).empty());
  // This dialog and the one below outlive their exec call, so for them it is the visibility test,
  // not the null pointer, that tells they closed.
  jx::window::LayoutDialog layout(jx::LayoutChoices{}, false);
  escape();
  EXPECT_EQ(layout.exec(), QDialog::Rejected);
  jx::window::OutputDialog output(jx::window::OutputChoices{});
  escape();
  EXPECT_EQ(output.exec(), QDialog::Rejected);
  EXPECT_EQ(stayed, 0);
}

TEST_F(QtServices, InputBoxGivesTheTextOrNothing) {
  WhenModal([](QWidget* modal) {
    auto* input = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->textValue(), "jpg");
    input->setTextValue("png");
    input->accept();
  });
  EXPECT_EQ(services.InputBox("Enter:\r\r(more)", "", "jpg"), "png");
  // Cancelling gives the empty string, not the default "jpg" that stood in the field.
  WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(services.InputBox("Enter:", "", "jpg"), "");
}

TEST_F(QtServices, OpenFileDialogMatchesExtensionsIgnoringCase) {
  // A.JPG and c.Gif differ in case from their patterns, d.png belongs to the second filter and
  // e.txt to neither.
  for (const char* name : {"A.JPG", "b.jpeg", "c.Gif", "d.png", "e.txt"}) {
    std::ofstream(dir.path() / name) << "x";
  }
  QStringList shown;
  QString filterShown;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Nothing has been chosen yet, so this is the filter the dialog opens with, the first one
    // passed in.
    filterShown = dialog->selectedNameFilter();
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    // The dialog lists the folder in the background; look until the pictures show.
    auto* poll = std::make_unique<QTimer>(dialog).release();  // the dialog owns it
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog] {
      // Qt's own file dialog gives its list this object name; another kind of dialog would not
      // contain it.
      auto* view = dialog->findChild<QListView*>("listView");
      shown.clear();
      if (view != nullptr) {
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
          shown << view->model()->index(row, 0, root).data().toString();
        }
      }
      if (shown.size() >= 3 || ++tries > 100) dialog->reject();
    });
    poll->start(50);
  });
  const auto chosen = services.OpenFiles(
      "Add File(s) - Hold Ctrl to select multiple files",
      {{"JPEG BMP GIF", {"*.jpg", "*.jpeg", "*.bmp", "*.gif"}}, {"PNG", {"*.png"}}});
  EXPECT_TRUE(chosen.empty());  // cancelled
  EXPECT_EQ(filterShown, "JPEG BMP GIF (*.jpg *.jpeg *.bmp *.gif)");
  // The order in the view depends on the dialog, so the names are sorted before comparing. The
  // sort respects case, which puts A.JPG first.
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"A.JPG", "b.jpeg", "c.Gif"}));
}

TEST_F(QtServices, DesktopFolderFallsBackToHome) {
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  const std::string home = dir.path().string() + "/home";
  std::filesystem::create_directories(home);
  // The environment belongs to the whole process, so the old values are put back at the end. The
  // checks between are EXPECT, which lets a failing one still reach that.
  qputenv("HOME", QByteArray::fromStdString(home));
  // Qt looks up the desktop folder in user-dirs.dirs under this folder, so the user's own
  // configuration must not be found.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/.config"));
  // The Desktop folder does not exist yet, so home itself is the answer; once it is created, the
  // same call gives the folder.
  EXPECT_EQ(services.DesktopFolder(), home);
  std::filesystem::create_directories(home + "/Desktop");
  EXPECT_EQ(services.DesktopFolder(), home + "/Desktop");
  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(QtServices, ProgramFolderHoldsTheFilesBesideTheProgram) {
  // The test binary sits in the build's program folder, with the samples.
  EXPECT_EQ(std::filesystem::canonical(services.ProgramFolder()),
            std::filesystem::canonical(JX_BUILD_BIN));
}

TEST_F(QtServices, SettingsAreTextInAnIniFile) {
  // Comma, equals sign, semicolon and quote all have a meaning in an INI file, so this value comes
  // back whole only if it is escaped on writing and undone on reading.
  store.Set("Tarnwell", "Juxtaplex", "Text1", "/a, b/c=d;e\"f");
  store.Set("Tarnwell", "Juxtaplex", "Option1", "True");
  EXPECT_EQ(store.Get("Tarnwell", "Juxtaplex", "Text1").value_or("?"), "/a, b/c=d;e\"f");
  EXPECT_EQ(store.Get("Tarnwell", "Juxtaplex", "Option1").value_or("?"), "True");
  EXPECT_FALSE(store.Get("Tarnwell", "Juxtaplex", "Option2").has_value());
  EXPECT_FALSE(store.Get("Tarnwell", "Other", "Option1").has_value());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Tarnwell.ini"));
  // A value typed into the file by hand with a comma still reads as text.
  std::ofstream(dir.path() / "Tarnwell.ini", std::ios::app) << "\n[Juxtaplex]\nText1=/x,y\n";
  // The store has already read this file, yet it must notice the line added from outside. The
  // section now appears twice, and the later Text1 wins.
  EXPECT_EQ(store.Get("Tarnwell", "Juxtaplex", "Text1").value_or("?"), "/x,y");
}

// A FIFO, a device or a folder under the settings file's name is never read nor written (a FIFO
// would be waited on for ever): told once, as error 75 naming it, then as a missing file.
TEST_F(QtServices, ASettingsFileThatIsNotAFileIsToldOnceNeverWaitedOn) {
  const std::string ini = (dir.path() / "Tarnwell.ini").string();
  struct Case {
    const char* what;
    bool write;  // the first touch is a write
  } cases[] = {{"fifo", false}, {"fifo", true}, {"folder", false}, {"device", true}};
  for (const auto& c : cases) {
    // The previous case may have left a folder, which a plain remove handles only when empty. A
    // symbolic link is itself removed, not the device it points to.
    std::filesystem::remove_all(ini);
    const std::string what = std::string(c.what) + (c.write ? " written" : " read");
    if (std::string(c.what) == "fifo") {
      ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    }
    if (std::string(c.what) == "folder") std::filesystem::create_directory(ini);
    if (std::string(c.what) == "device") std::filesystem::create_symlink("/dev/null", ini);
    // The type is taken without following links, so the device case records a link. Comparing it
    // again at the end shows that the entry was not replaced by a regular file.
    const auto kind = std::filesystem::symlink_status(ini).type();
    // A store that has told of the file stays quiet afterwards, so each case needs a new one to
    // see the error.
    jx::window::QtSettingsStore fresh(QString::fromStdString(dir.path().string()));
    jx::test::FifoWatch watch(ini);
    // Stays empty if nothing is thrown, so a missing error fails the comparison with the expected
    // text.
    std::string told;
    try {
      if (c.write) {
        fresh.Set("Tarnwell", "Juxtaplex", "Option1", "True");
      } else {
        (void)fresh.Get("Tarnwell", "Juxtaplex", "Option1");
      }
    } catch (const jx::RuntimeError& e) {
      EXPECT_EQ(e.Number(), 75) << what;
      told = e.Description();
    }
    EXPECT_EQ(told, "Path/File access error (" + ini + ": not a regular file)") << what;
    // After the one error the same store goes on without throwing: the read finds no value and the
    // write is dropped.
    EXPECT_NO_THROW({
      EXPECT_FALSE(fresh.Get("Tarnwell", "Juxtaplex", "Option1").has_value()) << what;
      fresh.Set("Tarnwell", "Juxtaplex", "Option1", "True");
    }) << what;
    EXPECT_FALSE(watch.Fired()) << what << ": waited on";
    EXPECT_EQ(std::filesystem::symlink_status(ini).type(), kind) << what;
  }
  std::filesystem::remove_all(ini);
}

TEST_F(QtServices, RandomFractionsStayBelowOne) {
  services.Randomize();
  // The upper bound is strict because a fraction is often scaled to an index: 0.99 times 5 cuts
  // down to 4, but exactly 1 would give 5, one past the last of five.
  for (int k = 0; k < 1000; ++k) {
    const double f = services.RandomFraction();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
}

}  // namespace
