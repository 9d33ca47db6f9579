// The "Preview" button and Ctrl+P: the preview window, and the changes it follows.
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "join/plan/PathNames.h"
#include "preview/PreviewLayout.h"
#include "window/Form1.h"
#include "window/PreviewWindow.h"

namespace jx::window {

void Form1::FollowWithPreview() {
  connect(pushButton11_, &QPushButton::clicked, this, [this] { PushButton11_Click(); });
  auto* shortcut = std::make_unique<QShortcut>(QKeySequence(Qt::CTRL | Qt::Key_P), this).release();
  connect(shortcut, &QShortcut::activated, this, [this] { PushButton11_Click(); });

  // Every change the run would see: the list (added, removed, moved, renamed entries), the
  // layout, the size option and slider, the output folder; the layout dialog calls in itself.
  QAbstractItemModel* list = listView1_->model();
  const auto changed = [this] { PreviewChanged(); };
  connect(list, &QAbstractItemModel::rowsInserted, this, changed);
  connect(list, &QAbstractItemModel::rowsRemoved, this, changed);
  connect(list, &QAbstractItemModel::rowsMoved, this, changed);
  connect(list, &QAbstractItemModel::dataChanged, this, changed);
  connect(list, &QAbstractItemModel::modelReset, this, changed);
  connect(list, &QAbstractItemModel::layoutChanged, this, changed);
  for (QRadioButton* option : {option1_, option2_, option6_, option7_}) {
    connect(option, &QRadioButton::toggled, this, changed);
  }
  connect(slider2_, &QSlider::valueChanged, this, changed);
  connect(text1_, &QLineEdit::textChanged, this, changed);
}

void Form1::PreviewChanged() {
  if (preview_) preview_->Refresh();
}

void Form1::SetThumbnailSource(std::unique_ptr<preview::ThumbnailSource> source) {
  if (!preview_) thumbnails_ = std::move(source);
}

// Beside the main window where the screen has room for it, shrunk to the free side when the
// screen is small, and wholly on the screen always.
void Form1::PlacePreview() {
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QRect main = frameGeometry();
  if (area.isEmpty()) {
    preview_->move(main.topRight() + QPoint(8, 0));
    return;
  }
  // The window manager's frame, known once shown, is kept around the size chosen.
  const QSize frame = preview_->frameGeometry().size() - preview_->geometry().size();
  const auto box = [](const QRect& r) {
    return preview::Box{static_cast<double>(r.x()), static_cast<double>(r.y()),
                        static_cast<double>(r.width()), static_cast<double>(r.height())};
  };
  preview::PreviewPlace place;
  const QSize wanted = previewWanted_.isValid() ? previewWanted_ : preview_->size();
  place.wanted = {0, 0, static_cast<double>(wanted.width() + frame.width()),
                  static_cast<double>(wanted.height() + frame.height())};
  const QSize least = PreviewWindow::LeastSize().expandedTo(preview_->minimumSizeHint());
  place.least = {0, 0, static_cast<double>(least.width() + frame.width()),
                 static_cast<double>(least.height() + frame.height())};
  const preview::Box at = preview::PlacePreviewWindow(box(area), box(main), place);
  const QSize size(static_cast<int>(at.width) - frame.width(),
                   static_cast<int>(at.height) - frame.height());
  preview_->resize(size);
  // move() places the frame's corner.
  preview_->move(static_cast<int>(at.x), static_cast<int>(at.y));
}

void Form1::PushButton11_Click() {
  if (!preview_) {
    if (!thumbnails_) thumbnails_ = std::make_unique<preview::FileThumbnails>();
    preview_ = std::make_unique<PreviewWindow>(*this, *thumbnails_, this);
    // The name the run writes, by the same rule the run applies.
    preview_->SetNaming([this](const std::string& formed) { return model_.OutputFileFor(formed); });
  }
  // Placed once shown, when the frame the window manager gives it is known, and once more
  // when that frame arrives late.
  if (!previewWanted_.isValid()) previewWanted_ = preview_->size();
  preview_->show();
  PlacePreview();
  QTimer::singleShot(200, preview_.get(), [this] {
    if (preview_ && preview_->isVisible()) PlacePreview();
  });
  preview_->raise();
  preview_->activateWindow();
}

}  // namespace jx::window
