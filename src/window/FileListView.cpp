/*
 * Shows paths in a one-column list and passes mouse, key and drop input on to `events_`, which may
 * be unset. Positions count from 1, and 0 stands for no row; ItemAt turns them into the tree's
 * 0-based rows and gives null outside the range, which the other methods treat as nothing to do.
 * Input adds, moves or removes no entry here: that is left to the listener, through the editing
 * methods.
 */
#include "window/FileListView.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace jx::window {

namespace {

// Holds the exact bytes of the path. The shown text is decoded for display and may not turn back
// into the same bytes, so Text reads this role instead.
constexpr int kPathRole = Qt::UserRole + 1;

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
  setSelectionMode(QAbstractItemView::SingleSelection);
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
}

void FileListView::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the hint for an empty list lies on top of the background.
  QTreeWidget::paintEvent(event);
  if (Count() != 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  painter.drawText(viewport()->rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   kEmptyListText);
}

QTreeWidgetItem* FileListView::ItemAt(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  return topLevelItem(position - 1);
}

QTreeWidgetItem* FileListView::NewItem(const std::string& text) const {
  // Owned here until every property is set, so an exception on the way doesn't leak the item.
  // After the release, the caller must insert it into the tree at once.
  auto item = std::make_unique<QTreeWidgetItem>();
  item->setData(0, kPathRole, QByteArray::fromStdString(text));
  item->setText(0, QFile::decodeName(QByteArray::fromStdString(text)));
  item->setToolTip(0, item->text(0));  // the whole path, however narrow the column
  // Leaves out the editing, dragging and dropping flags that an item has by default.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item.release();  // the list owns its items
}

int FileListView::Count() const {
  return topLevelItemCount();
}

std::string FileListView::Text(int position) const {
  const QTreeWidgetItem* item = ItemAt(position);
  if (item == nullptr) return {};
  return item->data(0, kPathRole).toByteArray().toStdString();
}

void FileListView::SetText(int position, const std::string& text) {
  QTreeWidgetItem* item = ItemAt(position);
  if (item == nullptr) return;
  // The stored bytes, the shown text and the tooltip must change together, as in NewItem;
  // otherwise the list would show one path and return another.
  item->setData(0, kPathRole, QByteArray::fromStdString(text));
  item->setText(0, QFile::decodeName(QByteArray::fromStdString(text)));
  item->setToolTip(0, item->text(0));
}

void FileListView::Append(const std::string& text) {
  addTopLevelItem(NewItem(text));
}

void FileListView::InsertAt(int position, const std::string& text) {
  // One past the end is allowed and appends: with 3 rows, position 4 becomes index 3. The test
  // comes before NewItem, so a refused position creates no item.
  if (position < 1 || position > Count() + 1) return;
  insertTopLevelItem(position - 1, NewItem(text));
}

void FileListView::RemoveAt(int position) {
  // Taking an item out of the tree hands over its ownership, and the unique_ptr deletes it when
  // the method returns. A position out of range leaves the pointer null.
  std::unique_ptr<QTreeWidgetItem> item(ItemAt(position) ? takeTopLevelItem(position - 1)
                                                         : nullptr);
}

void FileListView::RemoveAll() {
  clear();
}

int FileListView::SelectedPosition() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return 0;
  return indexOfTopLevelItem(selected.front()) + 1;
}

void FileListView::Select(int position) {
  QTreeWidgetItem* item = ItemAt(position);
  if (item == nullptr) return;
  setCurrentItem(item);
  item->setSelected(true);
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
  std::vector<std::string> texts;
  for (int k = 1; k <= Count(); ++k) texts.push_back(Text(k));
  return texts;
}

int FileListView::DraggedPosition() const {
  // A persistent index follows its row as others come and go: with position 3 dragged, RemoveAt(1)
  // makes this return 2. Once the dragged row itself is removed, the index is invalid and the
  // result is 0.
  return dragged_.isValid() ? dragged_.row() + 1 : 0;
}

void FileListView::SetDraggedPosition(int position) {
  QTreeWidgetItem* item = ItemAt(position);
  // A position without a row, such as 0, clears the mark and so ends the drag.
  dragged_ = item == nullptr ? QPersistentModelIndex() : QPersistentModelIndex(indexFromItem(item));
}

void FileListView::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so the selection is already up to date when the listener hears of
  // the press.
  QTreeWidget::mousePressEvent(event);
  if (events_ == nullptr) return;
  // Sent only for a press on a row, and before ListMouseDown, which is also sent for a press on
  // empty space.
  if (itemAt(event->position().toPoint()) != nullptr) events_->ListEntryPressed();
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
  if (events_ != nullptr) events_->ListMouseUp();
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  if (events_ != nullptr) events_->ListDoubleClick();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    // Delete is consumed here even when no listener is set, so the base class doesn't see it.
    if (events_ != nullptr) events_->ListDeleteKey();
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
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
