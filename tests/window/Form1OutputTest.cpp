// The "Output..." button: its dialog, its settings, the names it gives and what the window says
// about what a run wrote.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "ColourProfiles.h"
#include "UnwritableFolder.h"
#include "WindowFixture.h"
#include "join/plan/LayoutChoices.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "window/OutputDialog.h"
#include "window/PreviewWindow.h"

namespace {

namespace fs = std::filesystem;
using jx::services::MessageAnswer;
using jx::window::OutputChoices;
using jx::window::OutputDialog;
using Entries = std::vector<std::string>;
using Exists = OutputChoices::Exists;

// The window is started in SetUp with dir/out as its output folder. The tests change the choices
// through SetOutput, the settings or the dialog, press "PushButton2" to run, and then look at the
// recorded messages and at the files in Out().
class Form1Output : public jx::test::WindowFixture {
 protected:
  void SetUp() override {
    Start();
    fs::create_directories(Out());
    Control<QLineEdit>("Text1")->setText(QString::fromStdString(Out()));
  }
  std::string Out() const { return dir.path().string() + "/out"; }
  static std::string Sample(const char* name) {
    return std::string(JX_BUILD_BIN) + "/Samples/" + name;
  }
  std::string Caption() { return Control<QPushButton>("PushButton12")->text().toStdString(); }
  // Clicks "Output...", lets `fill` work on the dialog once it shows, then presses `button`.
  void InDialog(const std::function<void(OutputDialog&)>& fill,
                QDialogButtonBox::StandardButton button) {
    bool seen = false;
    // The timer has to be queued before the click: the dialog is modal, so Click() returns once it
    // has closed, and the timer fires inside the dialog's own event loop. The lambda may capture
    // locals by reference because they are still alive while Click() waits.
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<OutputDialog*>(QApplication::activeModalWidget());
      // ASSERT_NE leaves just the lambda, not the test. `seen` then stays false and the check
      // after the click fails too.
      ASSERT_NE(dialog, nullptr);
      seen = true;
      fill(*dialog);
      // click() on a disabled button does nothing, so a refused OK leaves the dialog open. Without
      // the reject() that follows, the modal loop would never end and the test would hang.
      dialog->findChild<QDialogButtonBox*>()->button(button)->click();
      if (dialog->isVisible()) dialog->reject();  // OK refused: leave the dialog anyway
    });
    Click("PushButton12");
    EXPECT_TRUE(seen);
  }
  // Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
  // string, not an error.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> OutNames() const {
    // directory_iterator promises no order, so the names are sorted here; a caller has to sort its
    // expected list as well.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Out())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Form1Output, TheButtonSitsInFreeSpaceAndSaysWhenItIsCustom) {
  auto* button = Control<QPushButton>("PushButton12");
  EXPECT_EQ(Caption(), "Output...");
  QWidget* frame = button->parentWidget();
  // Both rectangles are in the frame's coordinates: rect() starts at 0,0 and a child's geometry()
  // is relative to its parent. The same holds for the siblings compared below, which is why the
  // search stops at direct children.
  EXPECT_TRUE(frame->rect().contains(button->geometry()));
  for (QWidget* other : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == button) continue;
    EXPECT_FALSE(button->geometry().intersects(other->geometry()))
        << other->objectName().toStdString();
  }
  OutputChoices png;
  png.format = "png";
  form->SetOutput(png);
  EXPECT_EQ(Caption(), "Output... (custom)");
  form->SetOutput({});
  EXPECT_EQ(Caption(), "Output...");
}

// The values are picked to differ from the defaults, so a field that was not stored or not read
// back shows up as a difference. The flag is stored as "1" and the rule as a word, not as its enum
// number.
TEST_F(Form1Output, ChoicesRoundTripThroughTheSettings) {
  OutputChoices c;
  c.format = "webp";
  c.quality = 42;
  c.lossless = true;
  c.name = "Holiday 2026";
  c.exists = Exists::kNumber;
  form->SetOutput(c);
  EXPECT_EQ(Stored("OutputFormat"), "webp");
  EXPECT_EQ(Stored("OutputQuality"), "42");
  EXPECT_EQ(Stored("OutputLossless"), "1");
  EXPECT_EQ(Stored("OutputName"), "Holiday 2026");
  EXPECT_EQ(Stored("OutputExists"), "number");
  // Starting again makes the window take its choices from the settings, so the comparison covers
  // reading as well as writing.
  Start();
  EXPECT_EQ(form->Output(), c);
  EXPECT_EQ(Caption(), "Output... (custom)");
  // Going through the program's own list means that a format added there is checked here too: its
  // name must survive being stored and read back.
  for (const char* format : jx::window::OutputFormatNames()) {
    c.format = format;
    form->SetOutput(c);
    Start();
    EXPECT_EQ(form->Output().format, format);
  }
}

TEST_F(Form1Output, ABadStoredValueFallsBackToItsDefault) {
  // 201 characters must already be refused, so the longest name accepted is 200 or fewer.
  const std::string tooLong(201, 'n');
  struct Case {
    const char* key;
    std::string stored;
    std::function<bool(const OutputChoices&)> holds;
  };
  // Format, quality and lossless are compared with a default-constructed OutputChoices, so those
  // defaults may change without touching the table. The name "joined" and the rule kReplace are
  // spelled out, which pins them. The quality rows 0 and 101 lie just outside 1 to 100, and "9x"
  // shows that a number with trailing text is refused whole, not read as 9.
  const OutputChoices defaults;
  const Case cases[] = {
      {"OutputFormat", "PNG", [&](auto& c) { return c.format == defaults.format; }},
      {"OutputFormat", "tiff", [&](auto& c) { return c.format == defaults.format; }},
      {"OutputFormat", "../png", [&](auto& c) { return c.format == defaults.format; }},
      {"OutputFormat", "", [&](auto& c) { return c.format == defaults.format; }},
      {"OutputQuality", "0", [&](auto& c) { return c.quality == defaults.quality; }},
      {"OutputQuality", "101", [&](auto& c) { return c.quality == defaults.quality; }},
      {"OutputQuality", "-5", [&](auto& c) { return c.quality == defaults.quality; }},
      {"OutputQuality", "9x", [&](auto& c) { return c.quality == defaults.quality; }},
      {"OutputQuality", "99999999999", [&](auto& c) { return c.quality == defaults.quality; }},
      {"OutputLossless", "yes", [&](auto& c) { return c.lossless == defaults.lossless; }},
      {"OutputLossless", "True", [&](auto& c) { return c.lossless == defaults.lossless; }},
      {"OutputName", "", [&](auto& c) { return c.name == "joined"; }},
      {"OutputName", "a/b", [&](auto& c) { return c.name == "joined"; }},
      {"OutputName", "..", [&](auto& c) { return c.name == "joined"; }},
      {"OutputName", "line\nbreak", [&](auto& c) { return c.name == "joined"; }},
      {"OutputName", tooLong, [&](auto& c) { return c.name == "joined"; }},
      {"OutputExists", "Replace", [&](auto& c) { return c.exists == Exists::kReplace; }},
      {"OutputExists", "overwrite", [&](auto& c) { return c.exists == Exists::kReplace; }},
  };
  for (const Case& c : cases) {
    // The value has to be stored before Start(), which is when the window reads it.
    Store(c.key, c.stored);
    Start();
    EXPECT_TRUE(c.holds(form->Output())) << c.key << "=" << c.stored;
    // Falling back is silent: a bad setting must not greet the user with an error report.
    EXPECT_TRUE(Reports().empty()) << c.key;
    store.Set("Tarnwell", "Juxtaplex", c.key, "");  // back to a bad, defaulting value
  }
  // Good values beside the bad ones still count.
  Store("OutputFormat", "gif");
  Store("OutputQuality", "7");
  Store("OutputName", "x");
  Start();
  EXPECT_EQ(form->Output().format, "gif");
  EXPECT_EQ(form->Output().quality, 7);
}

TEST_F(Form1Output, TheDialogSetsKeepsAndCancels) {
  InDialog(
      [](OutputDialog& d) {
        // Entries are picked by position, so reordering either combo box means changing the
        // indexes here.
        d.findChild<QComboBox*>("OutputFormat")->setCurrentIndex(2);  // PNG
        d.findChild<QLineEdit*>("OutputName")->setText("strip");
        d.findChild<QComboBox*>("OutputExists")->setCurrentIndex(2);  // ask
      },
      QDialogButtonBox::Ok);
  EXPECT_EQ(form->Output().format, "png");
  EXPECT_EQ(form->Output().name, "strip");
  EXPECT_EQ(form->Output().exists, Exists::kAsk);
  EXPECT_EQ(Stored("OutputFormat"), "png");

  // Index 1 is another format than the PNG at index 2, so "png" surviving shows that Cancel drops
  // the edit.
  InDialog([](OutputDialog& d) { d.findChild<QComboBox*>("OutputFormat")->setCurrentIndex(1); },
           QDialogButtonBox::Cancel);
  EXPECT_EQ(form->Output().format, "png");

  // A name that is no file name keeps OK from being pressed.
  bool okEnabled = true;
  InDialog(
      [&](OutputDialog& d) {
        d.findChild<QLineEdit*>("OutputName")->setText("a/b");
        // The state is read straight after setText(), so the button has to follow the text at
        // once. okEnabled starts as true so that the test fails if this lambda never runs.
        okEnabled = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
      },
      QDialogButtonBox::Ok);
  EXPECT_FALSE(okEnabled);
  // InDialog still presses the disabled OK and then rejects the dialog, so the name from the first
  // visit remains.
  EXPECT_EQ(form->Output().name, "strip");
}

TEST_F(Form1Output, TheRunWritesTheChosenFormatAndName) {
  Fill({Sample("Sunset.jpg"), Sample("Harbour.jpg")});
  struct Case {
    const char* format;
    const char* name;
    const char* written;
  };
  // "first" takes the format of the first picture in the list, here Sunset.jpg, hence joined.jpg.
  // The list is the same for all cases and the written names differ, so joined.png is still there
  // for the checks after the loop.
  for (const Case& c : {Case{"first", "joined", "joined.jpg"}, Case{"png", "joined", "joined.png"},
                        Case{"gif", "strip", "strip.gif"}, Case{"bmp", "a b", "a b.bmp"},
                        Case{"webp", "w", "w.webp"},
                        // The name only: what a .tif holds is the engine's matter.
                        Case{"tif", "joined", "joined.tif"}}) {
    OutputChoices choices;
    choices.format = c.format;
    choices.name = c.name;
    form->SetOutput(choices);
    // Without this, the "Done." of earlier cases would still be in the list and the comparison
    // with a single message would fail.
    services.ClearRecords();
    Click("PushButton2");
    EXPECT_EQ(PlainMessages(), Entries{"Done."}) << c.format;
    EXPECT_TRUE(fs::exists(Out() + "/" + c.written)) << c.written;
  }
  // With the default layout the pictures sit side by side at full size with nothing between them,
  // so the widths simply add up.
  EXPECT_EQ(jx::platform::ProbePicture(Out() + "/joined.png").width,
            jx::platform::ProbePicture(Sample("Sunset.jpg")).width +
                jx::platform::ProbePicture(Sample("Harbour.jpg")).width);
  // The extension alone proves little, so the signatures are checked. A PNG has one byte before
  // the letters "PNG"; a WebP has "RIFF" and a four-byte size before "WEBP" at offset 8.
  EXPECT_EQ(Contents(Out() + "/joined.png").substr(1, 3), "PNG");
  EXPECT_EQ(Contents(Out() + "/w.webp").substr(8, 4), "WEBP");
}

TEST_F(Form1Output, QualityReachesTheEncoder) {
  Fill({Sample("Sunset.jpg")});
  std::vector<std::uintmax_t> sizes;
  for (int quality : {10, 95}) {
    OutputChoices choices;
    choices.format = "jpg";
    choices.quality = quality;
    // Each quality gets its own file name, so that the second run does not replace the first.
    // Exact sizes depend on the encoder, so just their order is compared.
    choices.name = "q" + std::to_string(quality);
    form->SetOutput(choices);
    Click("PushButton2");
    sizes.push_back(fs::file_size(Out() + "/" + choices.name + ".jpg"));
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(Form1Output, ATransparentBackgroundWorksOnceTheOutputHoldsIt) {
  Fill({Sample("Sunset.jpg"), Sample("Tiles.png")});
  jx::LayoutChoices layout;
  // Alpha 0 makes the background fully transparent. The output follows the first picture, a JPEG,
  // which cannot hold that, so the run must end with one message and no file.
  layout.background = jx::Rgba{0, 0, 0, 0};
  form->SetLayout(layout);
  Click("PushButton2");
  ASSERT_EQ(PlainMessages().size(), 1u);
  EXPECT_NE(PlainMessages()[0].find("transparency"), std::string::npos);
  EXPECT_FALSE(fs::exists(Out() + "/joined.jpg"));

  OutputChoices png;
  png.format = "png";
  form->SetOutput(png);
  services.ClearRecords();
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  EXPECT_TRUE(fs::exists(Out() + "/joined.png"));
}

TEST_F(Form1Output, EachRuleForAnExistingFile) {
  Fill({Sample("Sunset.jpg")});
  struct Case {
    const char* what;
    Exists rule;
    Entries before;                       // files there before the run, each holding "old"
    std::optional<MessageAnswer> answer;  // to the question, when one is expected
    const char* written;                  // "" when nothing is written
  };
  // In "number, parts" joined.jpg itself is free, yet joined-1.jpg makes the name count as taken:
  // a numbered part from an earlier run blocks the whole name, and the new file becomes "joined
  // (2).jpg".
  const Case cases[] = {
      {"replace", Exists::kReplace, {"joined.jpg"}, std::nullopt, "joined.jpg"},
      {"number, free", Exists::kNumber, {}, std::nullopt, "joined.jpg"},
      {"number", Exists::kNumber, {"joined.jpg"}, std::nullopt, "joined (2).jpg"},
      {"number, next",
       Exists::kNumber,
       {"joined.jpg", "joined (2).jpg"},
       std::nullopt,
       "joined (3).jpg"},
      {"number, parts", Exists::kNumber, {"joined-1.jpg"}, std::nullopt, "joined (2).jpg"},
      {"ask, free", Exists::kAsk, {}, std::nullopt, "joined.jpg"},
      {"ask, yes", Exists::kAsk, {"joined.jpg"}, MessageAnswer::kYes, "joined.jpg"},
      {"ask, no", Exists::kAsk, {"joined.jpg"}, MessageAnswer::kNo, ""},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder, since a file left by the one before would change
    // which number is free or whether the question is asked.
    fs::remove_all(Out());
    fs::create_directories(Out());
    for (const auto& name : c.before) std::ofstream(Out() + "/" + name) << "old";
    OutputChoices choices;
    choices.exists = c.rule;
    form->SetOutput(choices);
    services.ClearRecords();
    // The answer must be waiting before the click, because the question comes up during the run.
    if (c.answer) services.AnswerMessage(*c.answer);
    Click("PushButton2");

    const auto& messages = services.Messages();
    const bool asked =
        !messages.empty() && messages[0].buttons == jx::services::MessageButtons::kYesNo;
    // Checks both directions: a question where none is due fails just as a missing one does.
    EXPECT_EQ(asked, c.answer.has_value()) << c.what;
    if (asked) {
      EXPECT_EQ(messages[0].text, "\"joined.jpg\" already exists in this folder.\r\rReplace it?");
    }
    Entries expected = c.before;
    // A replaced file is already in the list and must not be counted twice. For "number" the list
    // grows from joined.jpg to joined.jpg and "joined (2).jpg"; for "ask, no" it stays as it was.
    if (*c.written != '\0' &&
        std::find(expected.begin(), expected.end(), c.written) == expected.end()) {
      expected.push_back(c.written);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(OutNames(), expected) << c.what;
    for (const auto& name : c.before) {
      // An old file may lose its "old" content just when it is the one written. In "number, next"
      // both earlier files must keep it, while in "ask, yes" joined.jpg must not.
      const bool replaced = name == std::string(c.written);
      EXPECT_EQ(Contents(Out() + "/" + name) == "old", !replaced) << c.what << ": " << name;
    }
    // "Done." once something was written; nothing at all when the question was answered No.
    EXPECT_EQ(PlainMessages().back() == "Done.", *c.written != '\0') << c.what;
  }
}

TEST_F(Form1Output, TheEndSaysWhatWasWrittenAndOpensIt) {
  Fill({Sample("Sunset.jpg")});
  const std::string folder = Out() + "/";
  struct Case {
    MessageAnswer answer;
    Entries folders, files;
  };
  for (const Case& c :
       {Case{MessageAnswer::kOk, {}, {}}, Case{MessageAnswer::kOpenFolder, {folder}, {}},
        Case{MessageAnswer::kOpenPicture, {}, {folder + "joined.jpg"}}}) {
    services.ClearRecords();
    services.AnswerDone(c.answer);
    Click("PushButton2");
    // The message is the same whatever the answer; what was written goes into the separate detail
    // text.
    EXPECT_EQ(PlainMessages(), Entries{"Done."});
    EXPECT_EQ(services.DoneDetails(), Entries{"Wrote joined.jpg in " + folder});
    EXPECT_EQ(services.OpenedFolders(), c.folders);
    EXPECT_EQ(services.OpenedFiles(), c.files);
  }
  // Parts: the first one named, and how many more.
  jx::LayoutChoices layout;
  layout.perFile = 1;
  form->SetLayout(layout);
  // Fill adds to the list, which still holds Sunset.jpg from above. That makes three pictures at
  // one per file, so three files: joined-1.jpg and 2 more.
  Fill({Sample("Harbour.jpg"), Sample("Sunset.jpg")});
  services.ClearRecords();
  Click("PushButton2");
  EXPECT_EQ(services.DoneDetails(), Entries{"Wrote joined-1.jpg and 2 more files in " + folder});
}

// A picture whose profile cannot be used is read as sRGB; the end of that run says so under
// what was written, and the next run, with nothing to tell, says only what it wrote.
TEST_F(Form1Output, TheEndNamesPicturesWhoseColoursWereReadAsSrgb) {
  const std::string plain = dir.file("plain.png"), damaged = dir.file("damaged.png");
  jx::platform::WritePng(*jx::platform::LoadPicture(Sample("Sunset.jpg")), plain);
  const std::string bytes = Contents(plain);
  // 300 equal bytes are no valid colour profile, while the picture data around them stays intact.
  // The picture therefore still loads and just its profile is rejected.
  const std::vector<std::uint8_t> tagged = jx::test::PngWithProfile(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::vector<std::uint8_t>(300, 0x5A));
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(tagged.data()),
             static_cast<std::streamsize>(tagged.size()));
  const std::string wrote = "Wrote joined.png in " + Out() + "/";

  Fill({damaged, plain});
  Click("PushButton2");
  ASSERT_EQ(services.DoneDetails().size(), 1u);
  const std::string detail = services.DoneDetails()[0];
  const std::string note = "\nColours read as sRGB: damaged.png: ";
  // rfind with position 0 tests for a prefix. The reason after the file name is left open, so its
  // wording can change as long as it ends with a full stop.
  EXPECT_EQ(detail.rfind(wrote + note, 0), 0u) << detail;
  EXPECT_EQ(detail.back(), '.') << detail;
  // The note's own line break sits at index wrote.size(), so the search starts one past it.
  // Another break would mean a second note, for instance one for plain.png, which has nothing to
  // report.
  EXPECT_EQ(detail.find('\n', wrote.size() + 1), std::string::npos) << "one note: " << detail;

  services.ClearRecords();
  // Fill would otherwise add to the old list, and damaged.png would bring the note back.
  Click("PushButton6");  // "Clear List"
  Fill({plain, plain});
  Click("PushButton2");
  EXPECT_EQ(services.DoneDetails(), Entries{wrote});
}

TEST_F(Form1Output, AnUnwritableFolderIsRefusedBeforeAnythingIsRead) {
  // The broken picture is the probe: had the run got as far as reading it, there would be a
  // report.
  const std::string broken = dir.file("broken.bmp");
  std::ofstream(broken) << "BM not a picture";
  Fill({broken});
  bool busy = false;
  // Once true, the flag stays true, so a busy state that is over by the end of the click is still
  // noticed.
  services.OnPendingEvents([&] { busy = busy || form->IsBusy(); });
  Control<QLineEdit>("Text1")->setText(QString::fromStdString(jx::test::UnwritableFolder(dir)));
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(),
            Entries{"Cannot write in this folder (Permission denied). Please select another "
                    "folder."});
  EXPECT_TRUE(Reports().empty());  // the broken picture was never read
  EXPECT_FALSE(busy);
  EXPECT_FALSE(form->IsBusy());
}

TEST_F(Form1Output, AFolderStartingWithTildeIsInTheHomeFolder) {
  const char* saved = std::getenv("HOME");
  // The value is copied because the setenv() below may invalidate the pointer from getenv().
  // Afterwards `saved` is used just to tell whether HOME was set at all.
  const std::string home = saved != nullptr ? saved : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  Fill({Sample("Sunset.jpg")});
  Control<QLineEdit>("Text1")->setText("~/out");
  Click("PushButton2");
  EXPECT_EQ(PlainMessages(), Entries{"Done."});
  // HOME is now the test's own folder, so "~/out" and Out() name the same place.
  EXPECT_TRUE(fs::exists(Out() + "/joined.jpg"));
  EXPECT_EQ(Stored("Text1"), "~/out");  // kept as typed
  // The environment belongs to the whole process, so later tests would see the changed HOME. If it
  // was unset before, it is unset again, since an empty value is not the same thing.
  if (saved != nullptr) {
    ::setenv("HOME", home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(Form1Output, ThePreviewFollowsTheChoices) {
  Fill({Sample("Sunset.jpg")});
  OutputChoices png;
  png.format = "png";
  png.name = "strip";
  form->SetOutput(png);
  Click("PushButton11");
  ASSERT_NE(form->Preview(), nullptr);
  // Gives an empty string while there is no summary or it lists no files, so it can be polled from
  // the moment the preview opens.
  auto named = [&] {
    const auto summary = form->Preview()->Summary();
    return summary == nullptr || summary->run.files.empty() ? std::string()
                                                            : summary->run.files[0].name;
  };
  QElapsedTimer waited;
  waited.start();
  // The summary may arrive later, so events are processed until the name matches or ten seconds
  // have passed. The check after the loop then shows the name that was found instead.
  while (waited.elapsed() < 10000 && named() != Out() + "/strip.png") {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(named(), Out() + "/strip.png");
}

}  // namespace
