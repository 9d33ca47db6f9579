#pragma once
#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <string>
#include <vector>

namespace jx::window {

// What the window does with the list's own events.
class FileListEvents {
 public:
  virtual ~FileListEvents() = default;
  virtual void ListEntryPressed() = 0;                     // an entry was clicked
  virtual void ListMouseDown() = 0;                        // a mouse button went down over the list
  virtual void ListMouseMove(const QPoint& position) = 0;  // in viewport coordinates
  virtual void ListMouseUp() = 0;
  virtual void ListDoubleClick() = 0;
  virtual void ListDeleteKey() = 0;
  virtual void ListFilesDropped(const std::vector<std::string>& paths) = 0;
};

// What an empty list shows in its middle.
inline constexpr const char* kEmptyListText =
    "Drop pictures here, or add them with the buttons below";

// The input list: a one-column report view whose entries each hold one path. Positions count
// from 1. A path is kept exactly as added (its bytes), whatever the display makes of it.
class FileListView : public QTreeWidget {
 public:
  explicit FileListView(QWidget* parent);
  void SetEvents(FileListEvents* events) { events_ = events; }

  int Count() const;
  std::string Text(int position) const;
  void SetText(int position, const std::string& text);
  void Append(const std::string& text);
  void InsertAt(int position, const std::string& text);
  void RemoveAt(int position);
  void RemoveAll();
  // The selected entry's position, 0 when none.
  int SelectedPosition() const;
  void Select(int position);
  void EnsureVisible(int position);
  // The entry under a point of the viewport, 0 when none.
  int HitTest(const QPoint& position) const;
  int RowHeight(int position) const;
  std::vector<std::string> Texts() const;

  // The entry being dragged: set by a click, forgotten when that entry is removed.
  int DraggedPosition() const;
  void SetDraggedPosition(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QTreeWidgetItem* ItemAt(int position) const;
  QTreeWidgetItem* NewItem(const std::string& text) const;

  FileListEvents* events_ = nullptr;
  QPersistentModelIndex dragged_;
};

}  // namespace jx::window
