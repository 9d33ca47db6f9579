#include "window/FileListView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>

#include "preview/ThumbnailLoader.h"

namespace jx::window {

namespace {

constexpr int kSizeRole = Qt::UserRole + 2;
// The thumbnail's box on the screen; read at twice that, for screens at scale 2.
constexpr int kThumbnailSide = 24;
const QSize kThumbnailBox(kThumbnailSide, kThumbnailSide * 3 / 4);

// An entry: its thumbnail and path, and the picture's size at the right end of the row.
class EntryDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QString size = index.data(kSizeRole).toString();
    if (size.isEmpty()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int width = option.fontMetrics.horizontalAdvance(size) + 16;
    QStyleOptionViewItem path(option);
    path.rect.setRight(option.rect.right() - width);
    QStyledItemDelegate::paint(painter, path, index);
    const QRect box(path.rect.right() + 1, option.rect.top(), width, option.rect.height());
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) painter->fillRect(box, option.palette.brush(QPalette::Highlight));
    painter->save();
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::PlaceholderText));
    painter->drawText(box.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, size);
    painter->restore();
  }
};

constexpr int kThumbnailShownRole = Qt::UserRole + 3;

// Room for the thumbnail from the start, so that every row keeps one height.
const QIcon& PlaceholderIcon() {
  static const QIcon placeholder = [] {
    QPixmap empty(kThumbnailBox * 2);
    empty.fill(Qt::transparent);
    return QIcon(empty);
  }();
  return placeholder;
}

// A thumbnail centred in the box, so that tall and wide ones leave the paths in one column.
QIcon Framed(const QImage& image) {
  QPixmap canvas(kThumbnailBox * 2);
  canvas.fill(Qt::transparent);
  const QImage scaled = image.scaled(canvas.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&canvas);
  painter.drawImage(
      QPoint((canvas.width() - scaled.width()) / 2, (canvas.height() - scaled.height()) / 2),
      scaled);
  return QIcon(canvas);
}

QImage ToImage(const platform::Bitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.TopRow(y), static_cast<std::size_t>(bitmap.Width()) * 3);
  }
  return image;
}

// Only lists of local files may be dropped.
bool HoldsFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty()) return false;
  for (const QUrl& url : urls) {
    // One entry that isn't a local file refuses the whole drop, so a mixed drop isn't taken in
    // part.
    if (!url.isLocalFile()) return false;
  }
  return true;
}

}  // namespace

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);  // entries are never dragged out to other windows
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A long path loses its middle, so the file name at its end stays in sight.
  setTextElideMode(Qt::ElideMiddle);
  setItemDelegate(std::make_unique<EntryDelegate>(this).release());  // owned as a child
  setIconSize(kThumbnailBox);
  // Thumbnails and sizes are read off this thread; what arrives is shown in batches.
  thumbnailSource_ = std::make_unique<preview::FileThumbnails>();
  const auto arrived = [this] {
    QMetaObject::invokeMethod(
        this, [this] { factsTimer_.start(); }, Qt::QueuedConnection);
  };
  thumbnails_ =
      std::make_unique<preview::ThumbnailLoader>(*thumbnailSource_, 2 * kThumbnailSide, arrived);
  facts_ = std::make_unique<PictureFactsLoader>(arrived);
  wantTimer_.setSingleShot(true);
  wantTimer_.setInterval(0);
  connect(&wantTimer_, &QTimer::timeout, this, [this] { WantFacts(); });
  factsTimer_.setSingleShot(true);
  factsTimer_.setInterval(50);
  connect(&factsTimer_, &QTimer::timeout, this, [this] { ShowFacts(); });
  const auto want = [this] { wantTimer_.start(); };
  connect(model(), &QAbstractItemModel::rowsInserted, this, want);
  connect(model(), &QAbstractItemModel::rowsRemoved, this, want);
  connect(model(), &QAbstractItemModel::modelReset, this, want);
  connect(model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // Only a changed path asks again, not the facts shown.
            if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) wantTimer_.start();
          });
  noteTimer_.setSingleShot(true);
  noteTimer_.setInterval(5000);
  connect(&noteTimer_, &QTimer::timeout, this, [this] {
    note_.clear();
    viewport()->update();
  });
}

void FileListView::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  if (Count() == 0) {
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(area.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     kEmptyListText);
  }
  const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
  if (hasFocus()) {
    // The style draws no ring round an item view: without one the keys seem to go nowhere.
    painter.setPen(QPen(accent, 2));
    painter.drawRect(area.adjusted(1, 1, -1, -1));
    if (QTreeWidgetItem* current = currentItem()) {
      painter.setPen(QPen(accent, 1, Qt::DotLine));
      painter.drawRect(visualItemRect(current).adjusted(2, 0, -1, -1).intersected(area));
    }
  }
  if (dropGap_ != 0) {
    // Kept clear of the frame at the very top and bottom.
    const int y = std::clamp(GapY(dropGap_), 4, std::max(4, area.height() - 5));
    // Darker than the focus ring, so that a line at the very top still shows.
    const QColor line = accent.darker(160);
    painter.setPen(QPen(line, 3));
    painter.drawLine(2, y, area.width() - 3, y);
    painter.setBrush(line);
    painter.drawEllipse(QPoint(5, y), 3, 3);
  }
  if (!note_.isEmpty()) {
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 8;
    const QRect box(area.left() + 4, area.bottom() - height - 3, area.width() - 8, height);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawRoundedRect(box, 4, 4);
    painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(note_, Qt::ElideMiddle, box.width() - 12));
  }
}

FileListView::~FileListView() {
  // The items go after the timers do, and their going must not start them.
  disconnect(model(), nullptr, this, nullptr);
}

void FileListView::WantFacts() {
  thumbnails_->Want(pictures_.Paths());
  facts_->Want(pictures_.Paths());
  ShowFacts();
}

void FileListView::ShowFacts() {
  for (int k = 0; k < topLevelItemCount(); ++k) {
    QTreeWidgetItem* item = topLevelItem(k);
    const std::string& path = pictures_.Path(static_cast<std::size_t>(k));
    const std::optional<PictureFacts> facts = facts_->Find(path);
    const QString size = !facts ? QString()
                         : facts->readable
                             ? QString("%1 \u00d7 %2").arg(facts->width).arg(facts->height)
                             : QString("not readable");
    if (item->data(0, kSizeRole).toString() != size) item->setData(0, kSizeRole, size);
    const bool had = item->data(0, kThumbnailShownRole).toBool();
    if (!had) {
      if (const std::shared_ptr<const platform::Bitmap> thumbnail = thumbnails_->Find(path)) {
        item->setIcon(0, Framed(ToImage(*thumbnail)));
        item->setData(0, kThumbnailShownRole, true);
      }
    }
  }
}

QString FileListView::SizeText(int position) const {
  const QTreeWidgetItem* item = ItemAt(position);
  return item == nullptr ? QString() : item->data(0, kSizeRole).toString();
}

bool FileListView::HasThumbnail(int position) const {
  const QTreeWidgetItem* item = ItemAt(position);
  return item != nullptr && item->data(0, kThumbnailShownRole).toBool();
}

std::optional<PictureFacts> FileListView::Facts(const std::string& path) const {
  return facts_->Find(path);
}

void FileListView::WaitForFacts() {
  WantFacts();
  thumbnails_->WaitIdle();
  facts_->WaitIdle();
  ShowFacts();
}

void FileListView::contextMenuEvent(QContextMenuEvent* event) {
  if (events_ == nullptr || Count() < 2) return;
  QMenu menu(this);
  const std::pair<const char*, SortKey> sorts[] = {{"Sort by Name", SortKey::kName},
                                                   {"Sort by Date Taken", SortKey::kDateTaken},
                                                   {"Sort by Size", SortKey::kSize}};
  for (const auto& [caption, key] : sorts) {
    connect(menu.addAction(caption), &QAction::triggered, this,
            [this, key = key] { events_->ListSort(key); });
  }
  menu.exec(event->globalPos());
}

QTreeWidgetItem* FileListView::ItemAt(int position) const {
  if (position < 1 || position > topLevelItemCount()) return nullptr;
  return topLevelItem(position - 1);
}

QTreeWidgetItem* FileListView::NewItem(const std::string& text) const {
  auto item = std::make_unique<QTreeWidgetItem>();
  item->setText(0, QFile::decodeName(QByteArray::fromStdString(text)));
  item->setToolTip(0, item->text(0));  // the whole path, however narrow the column
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setIcon(0, PlaceholderIcon());
  return item.release();  // the list owns its items
}

void FileListView::ShowPictures() {
  const std::vector<std::string>& paths = pictures_.Paths();
  dragged_.clear();
  dropGap_ = 0;
  // Built afresh: entries kept across an edit would keep the view's memory of them (where a
  // Shift-click range starts) on the wrong picture.
  const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  clear();
  QList<QTreeWidgetItem*> items;
  for (const std::string& path : paths) items.append(NewItem(path));
  if (!items.isEmpty()) addTopLevelItems(items);
  // The list stays where it was scrolled to.
  horizontalScrollBar()->setValue(scrolled.x());
  verticalScrollBar()->setValue(scrolled.y());
  ShowFacts();  // what is known of the entries that moved
  viewport()->update();
}

int FileListView::Count() const {
  return static_cast<int>(pictures_.Count());
}

std::string FileListView::Text(int position) const {
  if (position < 1 || position > Count()) return {};
  return pictures_.Path(position - 1);
}

void FileListView::SetText(int position, const std::string& text) {
  if (position < 1 || position > Count()) return;
  pictures_.SetPath(position - 1, text);
  ShowPictures();
}

void FileListView::Append(const std::string& text) {
  pictures_.Append(text);
  addTopLevelItem(NewItem(text));
}

void FileListView::InsertAt(int position, const std::string& text) {
  if (position < 1 || position > Count() + 1) return;
  pictures_.Insert(position - 1, text);
  insertTopLevelItem(position - 1, NewItem(text));
  dragged_.clear();
}

void FileListView::RemoveAt(int position) {
  if (position < 1 || position > Count()) return;
  pictures_.Erase(position - 1);
  std::unique_ptr<QTreeWidgetItem> item(takeTopLevelItem(position - 1));
  dragged_.clear();
}

void FileListView::RemoveAll() {
  pictures_.Reset({});
  dragged_.clear();
  dropGap_ = 0;
  clear();
}

int FileListView::SelectedPosition() const {
  const std::vector<int> positions = SelectedPositions();
  return positions.empty() ? 0 : positions.front();
}

std::vector<int> FileListView::SelectedPositions() const {
  std::vector<int> positions;
  for (QTreeWidgetItem* item : selectedItems()) {
    positions.push_back(indexOfTopLevelItem(item) + 1);
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

void FileListView::Select(int position) {
  QTreeWidgetItem* item = ItemAt(position);
  if (item == nullptr) return;
  setCurrentItem(item);
  item->setSelected(true);
}

void FileListView::SelectPositions(const std::vector<int>& positions) {
  clearSelection();
  bool first = true;
  for (int position : positions) {
    QTreeWidgetItem* item = ItemAt(position);
    if (item == nullptr) continue;
    if (first) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    first = false;
    item->setSelected(true);
  }
}

void FileListView::EnsureVisible(int position) {
  if (QTreeWidgetItem* item = ItemAt(position)) scrollToItem(item);
}

int FileListView::HitTest(const QPoint& position) const {
  // The point is in viewport coordinates, the same as those ListMouseMove passes on, so a listener
  // can hand its point straight back. Empty space below the rows gives 0.
  QTreeWidgetItem* item = itemAt(position);
  return item == nullptr ? 0 : indexOfTopLevelItem(item) + 1;
}

int FileListView::RowHeight(int position) const {
  QTreeWidgetItem* item = ItemAt(position);
  return item == nullptr ? 0 : visualItemRect(item).height();
}

std::vector<std::string> FileListView::Texts() const {
  return pictures_.Paths();
}

int FileListView::DraggedPosition() const {
  return dragged_.empty() ? 0 : dragged_.front();
}

void FileListView::SetDraggedPosition(int position) {
  dragged_.clear();
  if (ItemAt(position) != nullptr) dragged_.push_back(position);
}

int FileListView::GapY(int position) const {
  if (QTreeWidgetItem* item = ItemAt(position)) return visualItemRect(item).top();
  if (QTreeWidgetItem* last = ItemAt(Count())) return visualItemRect(last).bottom() + 1;
  return 0;
}

int FileListView::ShowDropAt(const QPoint& position) {
  // Past the top or bottom edge the pointer still aims at the row it left by.
  const int y = std::clamp(position.y(), 0, std::max(0, viewport()->height() - 1));
  int gap = Count() + 1;
  if (QTreeWidgetItem* item = itemAt(QPoint(1, y))) {
    // Over an entry the dragged ones take its place, as if carried there: after it when it
    // lies below them, before it when above. Among them the half of the row decides.
    const int over = indexOfTopLevelItem(item) + 1;
    if (!dragged_.empty() && over > dragged_.back()) {
      gap = over + 1;
    } else if (!dragged_.empty() && over < dragged_.front()) {
      gap = over;
    } else {
      gap = y < visualItemRect(item).center().y() ? over : over + 1;
    }
  }
  if (gap != dropGap_) {
    dropGap_ = gap;
    viewport()->update();
  }
  return gap;
}

int FileListView::TakeDrop() {
  const int gap = dropGap_;
  if (gap != 0) {
    dropGap_ = 0;
    viewport()->update();
  }
  return gap;
}

void FileListView::ShowNote(const QString& text) {
  note_ = text;
  noteTimer_.start();
  viewport()->update();
}

void FileListView::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
  pressedInSelection_ = 0;
  if (event->button() == Qt::LeftButton && plain && item != nullptr && item->isSelected() &&
      selectedItems().size() > 1) {
    pressedInSelection_ = indexOfTopLevelItem(item) + 1;
    setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  } else {
    QTreeWidget::mousePressEvent(event);
  }
  // A plain press on a chosen entry may start a drag of every chosen entry; Shift and Ctrl
  // only choose.
  dragged_.clear();
  if (event->button() == Qt::LeftButton && plain && item != nullptr && item->isSelected()) {
    dragged_ = SelectedPositions();
  }
  dropGap_ = 0;
  if (events_ == nullptr) return;
  if (item != nullptr) events_->ListEntryPressed();
  events_->ListMouseDown();
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
  // With a button held the window's own drag rule moves entries; the view's rubber-band
  // selection would fight it.
  if (event->buttons() == Qt::NoButton) QTreeWidget::mouseMoveEvent(event);
  if (events_ != nullptr) events_->ListMouseMove(event->position().toPoint());
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  const bool dropped = dropGap_ != 0;
  if (events_ != nullptr) events_->ListMouseUp();
  dropGap_ = 0;
  if (!dropped && pressedInSelection_ != 0) SelectPositions({pressedInSelection_});
  pressedInSelection_ = 0;
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  if (events_ != nullptr) events_->ListDoubleClick();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Delete) {
    if (events_ != nullptr) events_->ListDeleteKey();
    event->accept();
    return;
  }
  if (modifiers == Qt::AltModifier &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    if (events_ != nullptr) events_->ListMoveKey(event->key() == Qt::Key_Up);
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  viewport()->update();
}

void FileListView::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  viewport()->update();
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
  if (HoldsFiles(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
  // Decided by the data alone, not by the row under the pointer, so files can be dropped on rows
  // and on empty space alike, although the items lack the drop flag.
  if (HoldsFiles(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FileListView::dropEvent(QDropEvent* event) {
  if (!HoldsFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // The reverse of the decoding in NewItem: the listener gets paths as file system bytes, the
    // form in which Append and InsertAt take them.
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  event->acceptProposedAction();
  // The drop ends before the files are scanned: a scan handles pending events, which must not
  // happen inside the drag-and-drop exchange with the source.
  QTimer::singleShot(0, this, [this, paths] {
    // The paths are captured by value because the event is gone by now. The view is the timer's
    // context object, so the call is dropped if the view is destroyed first, and `events_` is
    // tested only when the call runs.
    if (events_ != nullptr) events_->ListFilesDropped(paths);
  });
}

}  // namespace jx::window
