#include "window/Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "join/drawing/PictureSource.h"
#include "join/plan/PathNames.h"
#include "platform/core/BuildSettings.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/StepRunner.h"
#include "platform/files/WritableFolder.h"
#include "platform/services/ApplicationTitle.h"
#include "platform/services/SettingValues.h"
#include "window/CursorFile.h"
#include "window/FormButton.h"
#include "window/HelpChoice.h"
#include "window/PreviewWindow.h"
#include "window/Twips.h"
#include "window/model/WindowSteps.h"

namespace jx::window {

namespace {

constexpr int kClientWidth = 536;   // 8040 twips
constexpr int kClientHeight = 606;  // 9090 twips
// The list may shrink to its header and a row, so that a small screen still holds the window.
constexpr int kListDesignHeight = 169;
constexpr int kListLeastHeight = 40;
constexpr int kMoveButtonsGap = 8;
constexpr int kMoveButtonsTwoLines = 40;
constexpr int kMoveButtonsWider = 40;
// The window manager's frame before it is known: a title bar and thin borders.
constexpr QMargins kFrameGuess(4, 30, 4, 4);
constexpr int kColumnTwips = 6500;

const char* const kListToolTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.";

// A child widget: its parent owns it and deletes it with itself.
template <typename T, typename... Args>
T* Child(Args&&... args) {
  // Releasing the pointer is right only because the arguments include a parent widget, which then
  // deletes the child. A call without a parent would leak the widget.
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Returns the same pointer with its own type, so creation and naming fit in one expression. The
// names matter beyond lookup: the option handlers build their error location from objectName.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// A frame as desktop users know it: the caption sits in the top edge of its border, and the
// frame shares the window's background.
QString FrameSheet(const QColor& background) {
  // Both %1 places take the same colour, since one arg() call replaces each occurrence; white
  // gives #ffffff. The title needs the background colour too, or the border would run through the
  // caption. The 7 pixel top margin is the room in which the caption straddles the border.
  return QString(
             "QGroupBox { background-color: %1; border: 1px solid #a0a0a0; border-radius: 2px;"
             " margin-top: 7px; }"
             "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
             " left: 7px; padding: 0px 2px; background-color: %1; }")
      .arg(background.name());
}

}  // namespace

Form1::Form1(services::WindowServices& services, files::FileSystem& fs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services),
      fs_(fs),
      applicationTitle_(settings::kProductName) {
  setObjectName("Form1");
  connect(&runWatcher_, &QFutureWatcherBase::finished, this,
          [this] { ShowRunEvent([this] { FinishRun(); }); });
  BuildControls();
  FormLoad();
}

Form1::~Form1() {
  // A run still going (the window closed during it) ends at its next safe point; its thread
  // never waits for this one, so waiting here ends.
  stopRequested_ = true;
  run_.waitForFinished();
}

void Form1::BuildControls() {
  setMinimumSize(kClientWidth, kClientHeight - (kListDesignHeight - kListLeastHeight));
  resize(kClientWidth, kClientHeight);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  QFont font("Arial");
  font.setPointSize(9);
  font.setBold(true);
  setFont(font);
  setMouseTracking(true);

  auto button = [this](const char* name, const char* text, QWidget* parent, QRect geometry) {
    QPushButton* b = Named(Child<FormButton>(text, parent), name);
    b->setGeometry(geometry);
    b->setMouseTracking(true);
    b->installEventFilter(this);
    return b;
  };
  auto frame = [this](const char* name, const char* title, QRect geometry) {
    auto* f = Named(Child<QGroupBox>(title, this), name);
    f->setGeometry(geometry);
    f->setMouseTracking(true);
    f->installEventFilter(this);
    return f;
  };
  auto option = [](const char* name, const char* text, QWidget* parent, QRect geometry) {
    auto* o = Named(Child<QRadioButton>(text, parent), name);
    o->setGeometry(geometry);
    // The pairs are kept exclusive by hand so that a stored state with neither chosen holds.
    o->setAutoExclusive(false);
    return o;
  };

  pushButton8_ = button("PushButton8", "Help", this, TwipsRect(120, 120, 7800, 405));
  listView1_ = Named(Child<FileListView>(this), "ListView1");
  listView1_->setGeometry(TwipsRect(120, 630, 6840, 2535));
  listView1_->setToolTip(kListToolTip);
  listView1_->viewport()->setMouseTracking(true);
  listView1_->SetEvents(this);
  listView1_->setHeaderLabels({QString()});
  pushButton3_ = button("PushButton3", "Move Up", this, TwipsRect(7080, 630, 840, 1200));
  pushButton5_ = button("PushButton5", "Move Down", this, TwipsRect(7080, 1950, 840, 1200));
  pushButton1_ = button("PushButton1", "Add Image File(s)", this, TwipsRect(120, 3260, 3840, 405));
  pushButton4_ = button("PushButton4", "Add All Image File(s) In Folder", this,
                        TwipsRect(4080, 3260, 3840, 405));
  pushButton6_ = button("PushButton6", "Clear List", this, TwipsRect(120, 3770, 3840, 405));
  pushButton7_ =
      button("PushButton7", "Load Sample/Example Files", this, TwipsRect(4080, 3770, 3840, 405));

  frame2_ = frame("Frame2", "Picture Formation", TwipsRect(120, 4250, 7800, 1065));
  option1_ =
      option("Option1", "Left and right (horizontal)", frame2_, TwipsRect(240, 300, 3495, 255));
  option2_ = option("Option2", "Up and down (vertical)", frame2_, TwipsRect(240, 650, 2295, 255));
  option1_->setChecked(true);
  pushButton10_ = button("PushButton10", "Layout...", frame2_, TwipsRect(4920, 420, 2640, 405));
  pushButton11_ = button("PushButton11", "Preview", frame2_, TwipsRect(3840, 420, 960, 405));

  frame1_ = frame("Frame1", "Join Images As..", TwipsRect(120, 5380, 7800, 1635));
  option6_ = option("Option6", "Full-sized", frame1_, TwipsRect(240, 300, 1335, 255));
  option7_ = option("Option7", "Reduced-size:", frame1_, TwipsRect(240, 650, 1935, 255));
  option6_->setChecked(true);
  slider2_ = Named(Child<QSlider>(Qt::Horizontal, frame1_), "Slider2");
  slider2_->setGeometry(TwipsRect(240, 960, 7335, 495));
  slider2_->setRange(1, 100);
  slider2_->setSingleStep(1);
  slider2_->setPageStep(5);
  slider2_->setTickPosition(QSlider::TicksBelow);
  slider2_->setTickInterval(5);
  slider2_->setValue(40);
  // The percentage, beside the option it belongs to, follows the slider while it is dragged.
  sliderValue_ = Named(Child<QLabel>(frame1_), "Slider2Value");
  sliderValue_->setGeometry(TwipsRect(2280, 650, 900, 255));
  sliderValue_->setText(QString::number(slider2_->value()) + "%");
  slider2_->setTracking(true);
  connect(slider2_, &QSlider::valueChanged, sliderValue_,
          [this](int value) { sliderValue_->setText(QString::number(value) + "%"); });
  pushButton12_ = button("PushButton12", "Output...", frame1_, TwipsRect(4920, 300, 2640, 405));

  frame3_ = frame("Frame3", "Save Results To This Folder", TwipsRect(120, 7090, 7800, 810));
  text1_ = Named(Child<QLineEdit>(frame3_), "Text1");
  text1_->setGeometry(TwipsRect(240, 300, 6495, 345));
  text1_->installEventFilter(this);
  pushButton9_ = button("PushButton9", "...", frame3_, TwipsRect(6840, 300, 720, 345));

  pushButton2_ = button("PushButton2", "Start Joining", this, TwipsRect(120, 8040, 7800, 405));
  progressBar1_ = Named(Child<QProgressBar>(this), "ProgressBar1");
  progressBar1_->setGeometry(TwipsRect(120, 8560, 7800, 405));
  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);
  progressBar1_->setTextVisible(true);
  progressBar1_->setAlignment(Qt::AlignCenter);
  progressBar1_->setFormat("Progress Bar");

  for (QGroupBox* f : {frame1_, frame2_, frame3_}) f->setStyleSheet(FrameSheet(Qt::white));

  // The list takes the extra room; Help and the rows under it widen; the buttons at the
  // right move with the edge. The list comes first: the buttons beside it follow its top.
  placements_.push_back(Placement{listView1_, listView1_->geometry(), 0, 0, false});
  auto place = [this](QWidget* w, int moveX, int widen, bool below) {
    placements_.push_back(Placement{w, w->geometry(), moveX, widen, below});
  };
  place(pushButton8_, 0, 2, false);
  place(pushButton1_, 0, 1, true);
  place(pushButton6_, 0, 1, true);
  place(pushButton4_, 1, 1, true);
  place(pushButton7_, 1, 1, true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{frame1_, frame2_, frame3_, pushButton2_, progressBar1_}) {
    place(w, 0, 2, true);
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{pushButton10_, pushButton11_, pushButton12_, pushButton9_}) {
    place(w, 2, 0, false);
  }
  place(slider2_, 0, 2, false);
  place(text1_, 0, 2, false);
  placements_.push_back(Placement{pushButton3_, pushButton3_->geometry(), 0, 0, false});
  placements_.push_back(Placement{pushButton5_, pushButton5_->geometry(), 0, 0, false});

  // A click on an option chooses it and clears its partner; the pair is written at once.
  auto pair = [this](QRadioButton* chosen, QRadioButton* partner, void (Form1::*write)()) {
    connect(chosen, &QRadioButton::toggled, this, [this, chosen, partner, write](bool on) {
      if (restoring_) return;
      if (!on) {
        // An option is unchosen only by choosing its partner.
        if (!partner->isChecked()) {
          QSignalBlocker block(chosen);
          chosen->setChecked(true);
        }
        BindOptions();
        return;
      }
      {
        QSignalBlocker block(partner);
        partner->setChecked(false);
      }
      BindOptions();
      InEvent(("Form1." + chosen->objectName().toStdString() + "_Click").c_str(),
              [&] { (this->*write)(); });
    });
  };
  // The model follows every change of the options, the slider and the folder, also those made
  // with signals blocked (below) or while the settings are restored.
  for (QRadioButton* o : {option1_, option2_, option6_, option7_}) {
    connect(o, &QRadioButton::toggled, this, [this] { BindOptions(); });
  }
  connect(slider2_, &QSlider::valueChanged, this,
          [this](int value) { model_.Choices().percent = value; });
  connect(text1_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_.Choices().folderText = text.toStdString(); });
  pair(option1_, option2_, &Form1::WriteLayoutPair);
  pair(option2_, option1_, &Form1::WriteLayoutPair);
  pair(option6_, option7_, &Form1::WriteSizePair);
  pair(option7_, option6_, &Form1::WriteSizePair);
  connect(slider2_, &QSlider::valueChanged, this, [this](int value) {
    InEvent("Form1.Slider2_Change", [&] { WriteSetting("Slider2", std::to_string(value)); });
  });
  connect(text1_, &QLineEdit::textChanged, this, [this](const QString& text) {
    InEvent("Form1.Text1_Change", [&] { WriteSetting("Text1", text.toStdString()); });
  });

  connect(pushButton1_, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
  connect(pushButton2_, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
  connect(pushButton3_, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
  connect(pushButton4_, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
  connect(pushButton5_, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
  connect(pushButton6_, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
  connect(pushButton7_, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
  connect(pushButton8_, &QPushButton::clicked, this, [this] { PushButton8_Click(); });
  connect(pushButton10_, &QPushButton::clicked, this, [this] { PushButton10_Click(); });
  connect(pushButton9_, &QPushButton::clicked, this, [this] { PushButton9_Click(); });
  connect(pushButton12_, &QPushButton::clicked, this, [this] { PushButton12_Click(); });

  // Tab follows the order the controls are seen in: down the form, left to right.
  const std::initializer_list<QWidget*> visual = {
      pushButton8_,  listView1_,    pushButton3_, pushButton5_, pushButton1_,
      pushButton4_,  pushButton6_,  pushButton7_, option1_,     option2_,
      pushButton11_, pushButton10_, option6_,     option7_,     pushButton12_,
      slider2_,      text1_,        pushButton9_, pushButton2_};
  const QWidget* previous = nullptr;
  for (QWidget* w : visual) {
    if (previous != nullptr) setTabOrder(const_cast<QWidget*>(previous), w);
    previous = w;
  }

  // The count of pictures sits at the right end of the list's header.
  count_ = Named(Child<QLabel>(listView1_->header()), "PictureCount");
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto placeCount = [this] {
    const QRect header = listView1_->header()->rect();
    count_->setGeometry(header.adjusted(header.width() / 2, 0, -6, 0));
  };
  placeCount();
  QAbstractItemModel* model = listView1_->model();
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(model, signal, count_, [this] { ShowCount(); });
  }
  connect(model, &QAbstractItemModel::modelReset, count_, [this] { ShowCount(); });
  connect(listView1_->header(), &QHeaderView::geometriesChanged, count_, placeCount);
  ShowCount();

  FollowWithPreview();
  BuildKeys();
}

// An empty list shows no text at all instead of a zero, 1 gives the singular and 5 gives "5
// pictures".
void Form1::ShowCount() {
  const int n = listView1_->Count();
  count_->setText(n == 0 ? QString() : n == 1 ? "1 picture" : QString("%1 pictures").arg(n));
}

std::string Form1::BesideProgram(const std::string& name) {
  return services_.ProgramFolder() + "/" + name;
}

void Form1::FormLoad() {
  StepRunner steps(*this, kLoadLocation);
  steps.Step(load_step::kSkin, [&] { ApplySkin(); });

  bool handThere = false;
  steps.Step(load_step::kFindPointer,
             [&] { handThere = fs_.Status(BesideProgram("HAND-M.CUR")).has_value(); });
  if (handThere)
    steps.Step(load_step::kLoadPointer,
               [&] { hand_ = LoadCursorFile(BesideProgram("HAND-M.CUR")); });

  // About one start in a hundred visits the home page.
  steps.Step(load_step::kHomePageDraw, [&] {
    services_.Randomize();
    const int draw = 1 + static_cast<int>(services_.RandomFraction() * 100.0);
    if (draw == 7) services_.OpenAddress(settings::kHomePage);
  });

  steps.Step(load_step::kTitleAndIcon, [&] {
    setWindowTitle(settings::kProductName);
    const QString icon =
        QFile::decodeName(QByteArray::fromStdString(BesideProgram("juxtaplex.ico")));
    if (QFile::exists(icon)) {
      setWindowIcon(QIcon(icon));
      QApplication::setWindowIcon(windowIcon());  // the dialogs carry it too
    }
    applicationTitle_ = services::ApplicationTitle(settings::kProductName);
  });

  steps.Step(load_step::kListHeader, [&] { listView1_->setHeaderLabels({"Image File(s)"}); });
  steps.Step(load_step::kListColumn,
             [&] { listView1_->header()->resizeSection(0, TwipsToPixels(kColumnTwips)); });

  steps.Step(load_step::kOption1, [&] { RestoreOption(option1_, option2_, "Option1", true); });
  steps.Step(load_step::kOption2, [&] { RestoreOption(option2_, option1_, "Option2", false); });
  steps.Step(load_step::kOption6, [&] { RestoreOption(option6_, option7_, "Option6", true); });
  steps.Step(load_step::kOption7, [&] { RestoreOption(option7_, option6_, "Option7", false); });

  steps.Step(load_step::kSlider, [&] {
    const std::optional<std::string> stored =
        services_.Settings().Get(kSettingsApplication, kSettingsSection, "Slider2");
    if (!stored) return;
    const std::int32_t value = services::ParseWholeNumber(*stored);
    if (value < slider2_->minimum() || value > slider2_->maximum()) {
      Raise(err::kInvalidPropertyValue);
    }
    slider2_->setValue(value);
  });

  steps.Step(load_step::kFolder, [&] {
    std::optional<std::string> stored =
        services_.Settings().Get(kSettingsApplication, kSettingsSection, "Text1");
    if (!stored) {
      std::string desktop = services_.DesktopFolder();
      if (desktop.empty() || desktop.back() != '/') desktop += '/';
      stored = desktop;
    }
    // A restored text that differs from the field is written back, as every change is.
    text1_->setText(QString::fromStdString(*stored));
  });
  // Step 144 of the original sequence switches the coordinate unit to pixels; this window is
  // laid out in pixels throughout.
  RestoreLayout();
  RestoreOutput();

  FitToScreen(true);
}

void Form1::PlaceControls() {
  const int dx = std::max(0, width() - kClientWidth);
  const int dy = std::max(kListLeastHeight - kListDesignHeight, height() - kClientHeight);
  auto share = [dx](int part) { return part == 2 ? dx : part == 1 ? dx / 2 : 0; };
  for (const Placement& p : placements_) {
    QRect r = p.design;
    if (p.widget == listView1_) {
      r.adjust(0, 0, dx, dy);
    } else if (p.widget == pushButton3_ || p.widget == pushButton5_) {
      // Move Up and Move Down share the list's height, one above the other.
      const int h = (kListDesignHeight + dy - kMoveButtonsGap) / 2;
      r.translate(dx, 0);
      // Too short for a caption in two lines, they take room from the list for one.
      if (h < kMoveButtonsTwoLines) {
        r.adjust(-kMoveButtonsWider, 0, 0, 0);
        QRect list = listView1_->geometry();
        list.setRight(r.left() - kMoveButtonsGap - 1);
        listView1_->setGeometry(list);
      }
      const int listTop = listView1_->geometry().top();
      r.setTop(p.widget == pushButton3_ ? listTop : listTop + h + kMoveButtonsGap);
      r.setHeight(h);
    } else {
      r.translate(p.widget == pushButton4_ || p.widget == pushButton7_ ? share(1) : share(p.moveX),
                  p.belowList ? dy : 0);
      // The right half of a row takes what the left half's share left over.
      const int grow =
          (p.widget == pushButton4_ || p.widget == pushButton7_) ? dx - dx / 2 : share(p.widen);
      r.setWidth(r.width() + grow);
    }
    p.widget->setGeometry(r);
  }
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

void Form1::FitToScreen(bool opening) {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect outer = frameGeometry();
  QMargins frame(geometry().left() - outer.left(), geometry().top() - outer.top(),
                 outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
  if (!fitted_ && frame.isNull()) frame = kFrameGuess;
  // As large as the window is made, but no larger than the screen holds.
  const int w =
      std::max(minimumWidth(), std::min(width(), area.width() - frame.left() - frame.right()));
  const int h = std::max(minimumHeight(), std::min(opening ? kClientHeight : height(),
                                                   area.height() - frame.top() - frame.bottom()));
  resize(w, h);
  const int outerW = w + frame.left() + frame.right();
  const int outerH = h + frame.top() + frame.bottom();
  // Centred; the title bar never above the screen's top, the left edge never off its left.
  QPoint at = opening ? area.center() - QPoint(outerW / 2, outerH / 2) : outer.topLeft();
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outerW)));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outerH)));
  move(at);
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitted_) return;
  // Once shown the window manager's frame is known: the window is fitted again with it.
  QTimer::singleShot(50, this, [this] {
    fitted_ = true;
    FitToScreen(true);
    // Moved to another screen, it is fitted to that one.
    if (QWindow* window = windowHandle()) {
      connect(window, &QWindow::screenChanged, this, [this] { FitToScreen(false); });
    }
  });
}

// Applies an optional style sheet found beside the program. When there is none the window stays
// white and skinned_ stays false.
void Form1::ApplySkin() {
  const std::string path = BesideProgram("x/o.cjs");
  if (!fs_.Status(path)) return;
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  // A sheet that exists but cannot be opened is raised as an error, unlike a missing one, which is
  // normal.
  if (!file.open(QIODevice::ReadOnly)) Raise(75, "Path/File access error (x/o.cjs)");
  const QString sheet = QString::fromUtf8(file.readAll());
  const QColor face = QApplication::palette().color(QPalette::Button);
  // BuildControls made the window white through its palette; under a skin the window, frames and
  // options take the desktop's button colour instead.
  for (QWidget* w : std::initializer_list<QWidget*>{this, frame1_, frame2_, frame3_, option1_,
                                                    option2_, option6_, option7_}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, face);
    w->setPalette(p);
  }
  // The background is written into each frame's own sheet, and that sheet outranks the form's
  // where they conflict. It must be rebuilt, or the frames would stay white on the new colour.
  for (QGroupBox* f : {frame1_, frame2_, frame3_}) f->setStyleSheet(FrameSheet(face));
  setStyleSheet(sheet);
  skinned_ = true;
}

void Form1::RestoreOption(QRadioButton* button, QRadioButton* partner, const char* key,
                          bool defaultValue) {
  const std::optional<std::string> stored =
      services_.Settings().Get(kSettingsApplication, kSettingsSection, key);
  const bool value = stored ? services::ParseTruth(*stored) : defaultValue;
  {
    restoring_ = true;
    if (value) partner->setChecked(false);
    button->setChecked(value);
    restoring_ = false;
  }
  BindOptions();
  // Choosing an option, also here, writes its pair.
  if (value) {
    if (button == option1_ || button == option2_) {
      WriteLayoutPair();
    } else {
      WriteSizePair();
    }
  }
}

// Runs a handler's body and stops its exceptions here, because Qt does not support exceptions
// thrown through its signal delivery. A RuntimeError is reported with the given location and a
// fixed step of 100; other standard exceptions are dropped without a message.
void Form1::InEvent(const char* location, const std::function<void()>& body) {
  // An event handler has no numbered steps; a failure (a settings file that cannot be
  // written) is reported once, not at every keystroke, and never escapes into the toolkit.
  try {
    body();
  } catch (const RuntimeError& e) {
    if (eventFailureShown_) return;
    // Set before the box is shown, since events handled while it is open could fail again and
    // stack a second box. The flag is shared by the option, slider and text handlers, so a report
    // from one also silences the others.
    eventFailureShown_ = true;
    Report(ErrorReport{e.Number(), e.Source(), e.Description(), location, 100});
  } catch (const std::exception&) {
  }
}

void Form1::WriteSetting(const char* key, const std::string& value) {
  services_.Settings().Set(kSettingsApplication, kSettingsSection, key, value);
}

// Both keys are written together, so a change of choice never leaves the old partner stored as
// chosen.
void Form1::WriteLayoutPair() {
  WriteSetting("Option1", services::TruthText(option1_->isChecked()));
  WriteSetting("Option2", services::TruthText(option2_->isChecked()));
}

void Form1::WriteSizePair() {
  WriteSetting("Option6", services::TruthText(option6_->isChecked()));
  WriteSetting("Option7", services::TruthText(option7_->isChecked()));
}

void Form1::Report(const ErrorReport& report) {
  if (stopRequested_) return;  // the program is ending: no more boxes
  // A run may hold many pictures that fail: its reports can be skipped for the rest of it; the
  // box at its end still lists what was left out.
  if (joinBusy_ && skipReports_) return;
  if (services_.ReportBox(report.Text(), joinBusy_) && joinBusy_) skipReports_ = true;
}

void Form1::ShowMessage(const std::string& text) {
  if (stopRequested_) return;
  services_.MessageBox(text, services::MessageButtons::kOk, services::MessageIcon::kNone,
                       applicationTitle_);
}

void Form1::SetWindowPointer(Pointer pointer) {
  // The recorded value is more than a display state: IsBusy compares it with kBusy. Setting
  // another pointer during a join or scan would make the window count as idle, so hover code
  // checks IsBusy before calling this.
  pointer_ = pointer;
  switch (pointer) {
    case Pointer::kBusy:
      setCursor(Qt::WaitCursor);
      break;
    case Pointer::kCustom:
      // Without a loaded hand the ordinary cursor is shown, yet pointer_ still says kCustom, so
      // further moves over a button do not repeat the work.
      if (hand_) {
        setCursor(*hand_);
      } else {
        unsetCursor();
      }
      break;
    case Pointer::kDefault:
      unsetCursor();
      break;
  }
}

void Form1::PointerOverButton() {
  // The busy test comes first so that hovering cannot replace the hourglass; the second test
  // avoids setting the cursor again at each mouse move.
  if (!IsBusy() && pointer_ != Pointer::kCustom) SetWindowPointer(Pointer::kCustom);
}

void Form1::PointerOverBackground() {
  if (!IsBusy() && pointer_ != Pointer::kDefault) SetWindowPointer(Pointer::kDefault);
}

// Watches the buttons, the frames and the folder field, and passes each event on, so the controls
// still behave as usual. Buttons bring up the hand and bare frame area takes it away.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseMove || type == QEvent::Enter) {
    if (qobject_cast<QPushButton*>(watched) != nullptr) {
      PointerOverButton();
    } else if (auto* frame = qobject_cast<QGroupBox*>(watched)) {
      // A move over a control in the frame reaches the frame too; only its bare area counts.
      const bool bare =
          type == QEvent::Enter ||
          frame->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr;
      // For an Enter event the position test above is skipped, and must be: that event is not a
      // QMouseEvent, so the cast would be invalid.
      if (bare) PointerOverBackground();
    }
  } else if (type == QEvent::FocusIn && watched == text1_) {
    // The whole folder text is selected on entry, after the click that gave the focus.
    QTimer::singleShot(0, text1_, [this] { text1_->selectAll(); });
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
  // Moves over controls that do not take them arrive here too; only the bare background counts.
  if (childAt(event->position().toPoint()) == nullptr) PointerOverBackground();
  QWidget::mouseMoveEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
  // A join in progress is work a person may not want to lose: closing asks first.
  if (joinBusy_ && !stopRequested_) {
    services::MessageAnswer answer = services::MessageAnswer::kNo;
    HoldRunEvents([&] {
      answer = services_.MessageBox(
          "Pictures are being joined. Stop the run and close the window?\r\rFiles already "
          "written stay; the one being written is removed.",
          services::MessageButtons::kYesNo, services::MessageIcon::kWarning, applicationTitle_);
    });
    if (answer != services::MessageAnswer::kYes) {
      event->ignore();
      return;
    }
  }
  // A join or a scan in progress ends at its next pending-events point; the program then ends.
  stopRequested_ = true;
  if (preview_) preview_->close();
  event->accept();
}

void Form1::PushButton8_Click() {
  HoldRunEvents([this] { ShowHelp(); });
}

void Form1::ShowHelp() {
  StepRunner steps(*this, kHelpLocation);
  steps.Step(kHelpStep, [&] {
    const std::string manual =
        std::filesystem::path(BesideProgram(kManualFromProgramFolder)).lexically_normal().string();
    const HelpShows shows = ChooseHelp(settings::kHomePage, settings::kPlaceholderHomePage,
                                       fs_.Status(manual).has_value());
    if (shows == HelpShows::kHomePage) {
      services_.OpenAddress(settings::kHomePage);
      return;
    }
    // A desktop without a browser for the manual gets the message.
    if (shows == HelpShows::kManual && services_.OpenFile(manual)) return;
    std::string text =
        shows == HelpShows::kManual
            ? "The manual could not be opened: this desktop has no program for web pages. "
              "Open it with a web browser, from:\r\r" +
                  manual
            : "The manual is not installed. It is normally at:\r\r" + manual;
    text += "\r\r";
    text += "Questions? Please contact Team Tarnwell at ";
    text += settings::kContactPage;
    // The path is offered for copying, to paste into a browser by hand.
    if (shows == HelpShows::kManual && !stopRequested_) {
      services_.CopyOfferBox(text, applicationTitle_, manual);
      return;
    }
    ShowMessage(text);
  });
}

void Form1::PushButton9_Click() {
  StepRunner steps(*this, kFolderButtonLocation);
  std::string chosen;
  steps.Step(folder_step::kChoose,
             [&] { chosen = services_.ChooseFolder("Please select folder:"); });
  if (chosen.empty()) return;  // 102
  if (chosen.back() != '/') {
    steps.Step(folder_step::kWithSlash,
               [&] { text1_->setText(QString::fromStdString(chosen + "/")); });
  } else {
    steps.Step(folder_step::kAsChosen, [&] { text1_->setText(QString::fromStdString(chosen)); });
  }
}

// The state a join reads.

std::int32_t Form1::ItemCount() const {
  return listView1_->Count();
}
std::string Form1::ItemText(std::int32_t position) const {
  return listView1_->Text(position);
}
std::size_t Form1::PathCount() const {
  return static_cast<std::size_t>(std::max(listView1_->Count(), 0));
}
std::string Form1::PathAt(std::size_t index) const {
  return listView1_->Text(static_cast<std::int32_t>(index) + 1);
}
bool Form1::ReducedSize() const {
  return model_.Choices().reduced;
}
std::int32_t Form1::SliderValue() const {
  return model_.Choices().percent;
}
std::string Form1::OutputFolderText() const {
  return model_.OutputFolder();
}
bool Form1::HorizontalChosen() const {
  return model_.Choices().horizontal;
}
bool Form1::VerticalChosen() const {
  return model_.Choices().vertical;
}

void Form1::BindOptions() {
  WindowChoices& choices = model_.Choices();
  choices.horizontal = option1_->isChecked();
  choices.vertical = option2_->isChecked();
  choices.reduced = option7_->isChecked();
}

void Form1::SetProgress(double value, const std::string& text) {
  const double clamped = value < 0 ? 0 : (value > 100 ? 100 : value);
  progressBar1_->setValue(static_cast<int>(clamped + 0.5));
  // The bar's format treats "%" specially; a file name shows as it is.
  std::string shown = text;
  if (joinBusy_ && runCount_ > 0 && runIndex_ < runInputs_.size()) {
    shown = RunProgressText(FileNameOf(runInputs_[runIndex_]), runIndex_, runCount_,
                            SecondsLeft(runElapsed_, runIndex_, runCount_));
  }
  progressBar1_->setFormat(QString::fromStdString(shown).replace("%", "%%"));
}

void Form1::SetBusyPointer(bool busy) {
  if (busy != joinBusy_) ShowRunning(busy);
  joinBusy_ = busy;
  ShowBusyState();
}

// With two nested scans the count goes 1, 2, 1, 0, and the hourglass leaves only at 0. The test
// for a positive count keeps a surplus call with false from driving it negative.
void Form1::SetScanBusy(bool busy) {
  // Scans may nest (a second one started from the first one's pending events): count them.
  if (busy) {
    ++scansRunning_;
  } else if (scansRunning_ > 0) {
    --scansRunning_;
  }
  ShowBusyState();
}

// A scan started during a join ends before the join does; the hourglass stays until both have
// ended, so the join's list stays guarded.
void Form1::ShowBusyState() {
  // For a scan inside a join: when the scan ends the count is 0 but joinBusy_ is still true, so
  // the pointer stays busy. Callers must update their flag or count before coming here.
  SetWindowPointer(joinBusy_ || scansRunning_ > 0 ? Pointer::kBusy : Pointer::kDefault);
}

// Clicks, keys and a close request can run their handlers inside this call, so the window's state
// may have changed when it returns.
void Form1::DoEvents() {
  services_.ProcessPendingEvents();
}

}  // namespace jx::window
