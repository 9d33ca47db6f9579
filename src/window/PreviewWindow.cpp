#include "window/PreviewWindow.h"

#include <QLabel>
#include <QScrollArea>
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
  resize(720, 480);

  // Each thumbnail that arrives asks for a repaint on the window's own thread.
  thumbnails_ = std::make_unique<preview::ThumbnailLoader>(source, kThumbnailSide, [this] {
    QMetaObject::invokeMethod(
        this, [this] { canvas_->update(); }, Qt::QueuedConnection);
  });
  planner_ = std::make_unique<preview::Worker>();

  canvas_ = Child<PreviewCanvas>(*thumbnails_, this);
  details_ = Child<QLabel>(this);
  details_->setObjectName("PreviewDetails");
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  warnings_ = Child<QLabel>(this);
  warnings_->setObjectName("PreviewWarnings");
  warnings_->setWordWrap(true);
  warnings_->setStyleSheet("color: #a01010;");
  auto* layout = Child<QVBoxLayout>(this);
  layout->addWidget(canvas_, 1);
  layout->addWidget(details_);
  layout->addWidget(warnings_);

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

void PreviewWindow::Refresh() {
  if (isVisible()) debounce_.start();
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  debounce_.start(0);
}

JoinRequest PreviewWindow::ReadInput() const {
  std::string first;
  if (host_.ItemCount() > 0) first = host_.ItemText(1);
  const std::string chosen = host_.OutputExtension();
  return ReadJoinRequest(
      host_, FormOutputName(host_.OutputFolderText(), first, chosen, host_.OutputBaseName()),
      host_.VerticalChosen());
}

void PreviewWindow::Replan() {
  JoinRequest input;
  try {
    input = ReadInput();
  } catch (...) {
    return;  // the window is between states; the next change plans again
  }
  const std::uint64_t generation = ++generation_;
  planner_->Replace({[this, input = std::move(input), generation] {
    // A stitching plan reads every picture; a newer change ends it early.
    StitchReading stitching;
    stitching.goOn = [this, generation] { return generation_.load() == generation; };
    auto summary = std::make_shared<const preview::PreviewSummary>(preview::MakePreview(
        input, [this](const std::string& path) { return cache_.Probe(path); }, stitching));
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
  warnings_->setText(warnings.join('\n'));
  warnings_->setVisible(!warnings.isEmpty());
  canvas_->SetSummary(summary_);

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
  return warnings_->text();
}

std::vector<QRectF> PreviewWindow::LeftOutLabels() const {
  return canvas_->LeftOutLabels();
}

QSize PreviewWindow::CanvasSize() const {
  return canvas_->size();
}

int PreviewWindow::ThumbnailsDrawn() const {
  return canvas_->ThumbnailsDrawn();
}

}  // namespace jx::window
