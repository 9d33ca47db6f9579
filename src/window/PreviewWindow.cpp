#include "window/PreviewWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "join/host/JoinImages.h"
#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "platform/picture/Picture.h"
#include "window/PreviewCanvas.h"

namespace jx::window {

namespace {

// A child widget or layout: its parent owns it and deletes it with itself.
template <typename T, typename... Args>
T* Child(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}

}  // namespace

PreviewWindow::PreviewWindow(const JoinRequestHost& host, preview::ThumbnailSource& source,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      host_(host),
      cache_([](const std::string& path) { return platform::ProbePicture(path); }) {
  setObjectName("Preview");
  setWindowTitle("Preview");
  resize(720, 540);

  // Each thumbnail that arrives asks for a repaint on the window's own thread.
  thumbnails_ = std::make_unique<preview::ThumbnailLoader>(source, kThumbnailSide, [this] {
    QMetaObject::invokeMethod(
        this, [this] { canvas_->update(); }, Qt::QueuedConnection);
  });
  planner_ = std::make_unique<preview::Worker>();

  // The drawing, zoomed by the wheel, the keys or the buttons above it, panned by dragging
  // or by the scroll bars.
  scroll_ = Child<QScrollArea>(this);
  scroll_->setObjectName("PreviewScroll");
  scroll_->setWidgetResizable(false);
  scroll_->setFrameShape(QFrame::NoFrame);
  canvas_ = Child<PreviewCanvas>(*thumbnails_, scroll_);
  scroll_->setWidget(canvas_);
  canvas_->SetScrollArea(scroll_);
  canvas_->OnZoom([this] { ShowZoom(); });

  auto* tools = Child<QHBoxLayout>();
  const auto tool = [&](const char* name, const QString& text, const QString& tip, auto act) {
    auto* button = Child<QToolButton>(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    connect(button, &QToolButton::clicked, this, act);
    tools->addWidget(button);
    return button;
  };
  tool("PreviewZoomOut", "\u2212", "Zoom out (Ctrl+\u2212)", [this] { canvas_->ZoomBy(-1); });
  tool("PreviewZoomIn", "+", "Zoom in (Ctrl++)", [this] { canvas_->ZoomBy(1); });
  tool("PreviewFit", "Fit", "The whole output in the window (Ctrl+0)", [this] { canvas_->Fit(); });
  tool("PreviewActual", "100 %", "One output pixel a screen pixel (Ctrl+1)",
       [this] { canvas_->Actual(); });
  zoom_ = Child<QLabel>(this);
  zoom_->setObjectName("PreviewZoom");
  tools->addWidget(zoom_);
  tools->addStretch(1);
  details_ = Child<QLabel>(this);
  details_->setObjectName("PreviewDetails");
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long lines wrap rather than widen the window past the room it was placed in.
  details_->setWordWrap(true);
  details_->setMinimumWidth(40);
  // However many warnings, one line; the full list opens below it.
  warnings_ = Child<QLabel>(this);
  warnings_->setObjectName("PreviewWarnings");
  warnings_->setStyleSheet("color: #a01010;");
  warnings_->setMinimumWidth(40);
  warnings_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  warningDetails_ = Child<QToolButton>(this);
  warningDetails_->setObjectName("PreviewWarningDetails");
  warningDetails_->setText("Details");
  warningDetails_->setCheckable(true);
  warningDetails_->setToolTip("Every warning in full");
  warningList_ = Child<QPlainTextEdit>(this);
  warningList_->setObjectName("PreviewWarningList");
  warningList_->setReadOnly(true);
  warningList_->setLineWrapMode(QPlainTextEdit::NoWrap);
  warningList_->setMaximumHeight(warningList_->fontMetrics().lineSpacing() * 8 + 12);
  warningList_->setVisible(false);
  connect(warningDetails_, &QToolButton::toggled, this, [this](bool open) {
    warningList_->setVisible(open);
    warningDetails_->setText(open ? "Hide details" : "Details");
  });
  auto* warningRow = Child<QHBoxLayout>();
  warningRow->addWidget(warnings_, 1);
  warningRow->addWidget(warningDetails_);

  auto* layout = Child<QVBoxLayout>(this);
  layout->addLayout(tools);
  layout->addWidget(scroll_, 1);
  layout->addWidget(details_);
  layout->addLayout(warningRow);
  layout->addWidget(warningList_);
  ShowZoom();

  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, [this] { Replan(); });
}

PreviewWindow::~PreviewWindow() {
  // The threads end before anything they post to or read goes; a plan being made stops early.
  ++generation_;
  planner_.reset();
  thumbnails_.reset();
}

void PreviewWindow::SetNaming(std::function<std::string(const std::string&)> naming) {
  naming_ = std::move(naming);
  Refresh();
}

void PreviewWindow::Refresh() {
  // Changes made while hidden are not planned; showEvent starts a plan that reads the current
  // state.
  if (isVisible()) debounce_.start();
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  debounce_.start(0);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  // Read from the key itself rather than bound as shortcuts: Ctrl++ typed with Shift matches
  // both "Ctrl++" and "Ctrl+Shift++", and two shortcuts that match one key both stay silent.
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        canvas_->ZoomBy(1);
        return;
      case Qt::Key_Minus:
      case Qt::Key_Underscore:
        canvas_->ZoomBy(-1);
        return;
      case Qt::Key_0:
        canvas_->Fit();
        return;
      case Qt::Key_1:
        canvas_->Actual();
        return;
      default:
        break;
    }
  }
  if (event->matches(QKeySequence::ZoomIn)) return canvas_->ZoomBy(1);
  if (event->matches(QKeySequence::ZoomOut)) return canvas_->ZoomBy(-1);
  QWidget::keyPressEvent(event);
}

bool PreviewWindow::event(QEvent* event) {
  // Files written since (by a run, or by hand) change the name "Add a number" picks: looked at
  // again, the preview plans again.
  if (event->type() == QEvent::WindowActivate) Refresh();
  return QWidget::event(event);
}

JoinRequest PreviewWindow::ReadInput() const {
  std::string first;
  if (host_.ItemCount() > 0) first = host_.ItemText(1);
  const std::string chosen = host_.OutputExtension();
  const std::string formed =
      FormOutputName(host_.OutputFolderText(), first, chosen, host_.OutputBaseName());
  const std::string written = naming_ ? naming_(formed) : formed;
  return ReadJoinRequest(host_, written.empty() ? formed : written, host_.VerticalChosen());
}

void PreviewWindow::Replan() {
  JoinRequest input;
  try {
    // Read here and moved into the task, so the worker plans from its own copy and never calls the
    // host.
    input = ReadInput();
  } catch (...) {
    return;  // the window is between states; the next change plans again
  }
  const std::uint64_t generation = ++generation_;
  planner_->Replace({[this, input = std::move(input), generation] {
    // A stitching plan reads every picture; a newer change ends it early.
    StitchReading stitching;
    // A later Replan or the destructor raises the number, which makes this return false.
    stitching.goOn = [this, generation] { return generation_.load() == generation; };
    auto summary = std::make_shared<const preview::PreviewSummary>(preview::MakePreview(
        input, [this](const std::string& path) { return cache_.Probe(path); }, stitching));
    // A summary cut short is incomplete and is never shown.
    if (summary->stopped) return;
    QMetaObject::invokeMethod(
        this, [this, summary, generation] { Show(summary, generation); }, Qt::QueuedConnection);
  }});
}

void PreviewWindow::Show(std::shared_ptr<const preview::PreviewSummary> summary,
                         std::uint64_t generation) {
  if (generation != generation_) return;  // a newer plan is on its way
  summary_ = std::move(summary);
  setWindowTitle(QString::fromStdString(summary_->title));
  QStringList lines;
  for (const std::string& line : summary_->fileLines) lines << QString::fromStdString(line);
  lines << QString::fromStdString(summary_->totals);
  details_->setText(lines.join('\n'));
  QStringList warnings;
  for (const std::string& w : summary_->warnings) warnings << QString::fromStdString(w);
  warningList_->setPlainText(warnings.join('\n'));
  const QString line = QString::fromStdString(summary_->warningLine);
  warnings_->setText(line);
  warnings_->setToolTip(warnings.size() == 1 ? line : QString());
  warnings_->setVisible(!warnings.isEmpty());
  // One warning shows whole in its line unless it is too long for it.
  warningDetails_->setVisible(!warnings.isEmpty());
  if (warnings.isEmpty()) warningDetails_->setChecked(false);
  canvas_->SetSummary(summary_);
  ShowZoom();

  // Thumbnails of the placed pictures, in list order.
  std::vector<std::string> wanted;
  for (const PlannedItem& item : summary_->run.plan.items) {
    if (item.placed) wanted.push_back(item.path);
  }
  thumbnails_->Want(wanted, summary_->run.colour.choice != ColourSpaceChoice::kNone);
}

QString PreviewWindow::DetailsText() const {
  return details_->text();
}

QString PreviewWindow::WarningsText() const {
  return warningList_->toPlainText();
}

QString PreviewWindow::WarningLine() const {
  return warnings_->text();
}

void PreviewWindow::ShowZoom() {
  const QString percent = QString::number(canvas_->Zoom() * 100, 'g', 3) + " %";
  zoom_->setText(canvas_->Fitted() ? "Fit (" + percent + ")" : percent);
}

// Returns a copy, since the next paint rebuilds the canvas's own list.
std::vector<QRectF> PreviewWindow::LeftOutLabels() const {
  return canvas_->LeftOutLabels();
}

QSize PreviewWindow::CanvasSize() const {
  return canvas_->size();
}

// Counts what the last paint drew, so a thumbnail that has just arrived is included only after a
// repaint.
int PreviewWindow::ThumbnailsDrawn() const {
  return canvas_->ThumbnailsDrawn();
}

int PreviewWindow::CutsDrawn() const {
  return canvas_->CutsDrawn();
}

}  // namespace jx::window
