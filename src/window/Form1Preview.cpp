// The "Preview" button and Ctrl+P: the preview window, and the changes it follows.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>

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

void Form1::PushButton11_Click() {
  if (!preview_) {
    if (!thumbnails_) thumbnails_ = std::make_unique<preview::FileThumbnails>();
    preview_ = std::make_unique<PreviewWindow>(*this, *thumbnails_, this);
    // Beside the main window, on its right.
    preview_->move(frameGeometry().topRight() + QPoint(8, 0));
  }
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}

}  // namespace jx::window
