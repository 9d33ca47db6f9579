// The "Preview" button and Ctrl+P: the preview window, and the changes it follows.
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <algorithm>

#include "join/plan/PathNames.h"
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

// Beside the main window on its right, or on its left, or over it: wherever the whole preview
// stays on the screen.
void Form1::PlacePreview() {
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QRect main = frameGeometry();
  QSize size = preview_->frameGeometry().size();
  if (area.isEmpty()) {
    preview_->move(main.topRight() + QPoint(8, 0));
    return;
  }
  // A preview larger than the screen is made to fit it, frame and all.
  const QSize frame = preview_->frameGeometry().size() - preview_->geometry().size();
  const QSize fits = size.boundedTo(area.size());
  if (fits != size) preview_->resize(fits - frame);
  size = fits;
  QPoint at = main.topRight() + QPoint(8, 0);
  if (at.x() + size.width() > area.right() + 1) at.setX(main.left() - 8 - size.width());
  at.setX(std::clamp(at.x(), area.left(), area.right() + 1 - size.width()));
  at.setY(std::clamp(at.y(), area.top(), area.bottom() + 1 - size.height()));
  preview_->move(at);
}

void Form1::PushButton11_Click() {
  if (!preview_) {
    if (!thumbnails_) thumbnails_ = std::make_unique<preview::FileThumbnails>();
    preview_ = std::make_unique<PreviewWindow>(*this, *thumbnails_, this);
    // The name the run writes, by the same rule the run applies.
    preview_->SetNaming([this](const std::string& formed) {
      return output_.exists == OutputChoices::Exists::kNumber ? NumberedName(formed) : formed;
    });
  }
  // Placed once shown, at the size it then has.
  preview_->show();
  PlacePreview();
  preview_->raise();
  preview_->activateWindow();
}

}  // namespace jx::window
