#pragma once
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "window/model/PictureFacts.h"
#include "window/model/PictureList.h"

namespace jx::preview {
class ThumbnailLoader;
class ThumbnailSource;
}  // namespace jx::preview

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
  virtual void ListMoveKey(bool up) = 0;   // Alt+Up, Alt+Down
  virtual void ListSort(SortKey key) = 0;  // from the list's menu
  virtual void ListFilesDropped(const std::vector<std::string>& paths) = 0;
};

// What an empty list shows in its middle.
inline constexpr const char* kEmptyListText =
    "Drop pictures here, or add them with the buttons below";

// The input list: a one-column report view of the pictures a PictureList holds, in its order.
// Positions count from 1. A path is kept exactly as added (its bytes), whatever the display
// makes of it. Several entries may be chosen (Shift, Ctrl); a drag carries the chosen ones and
// shows, as a line, the gap they will drop into.
class FileListView : public QTreeWidget {
 public:
  explicit FileListView(QWidget* parent);
  ~FileListView() override;
  void SetEvents(FileListEvents* events) { events_ = events; }

  // The pictures shown; after editing them, ShowPictures brings the entries in line.
  PictureList& Pictures() { return pictures_; }
  const PictureList& Pictures() const { return pictures_; }
  void ShowPictures();

  int Count() const;
  std::string Text(int position) const;
  void SetText(int position, const std::string& text);
  void Append(const std::string& text);
  void InsertAt(int position, const std::string& text);
  void RemoveAt(int position);
  void RemoveAll();
  // The first selected entry's position, 0 when none.
  int SelectedPosition() const;
  // Every selected entry's position, ascending.
  std::vector<int> SelectedPositions() const;
  void Select(int position);
  // Selects exactly these entries, the first of them current.
  void SelectPositions(const std::vector<int>& positions);
  void EnsureVisible(int position);
  // The entry under a point of the viewport, 0 when none.
  int HitTest(const QPoint& position) const;
  int RowHeight(int position) const;
  std::vector<std::string> Texts() const;

  // The entries being dragged: set by a click, forgotten when the entries change.
  int DraggedPosition() const;
  std::vector<int> DraggedPositions() const { return dragged_; }
  void SetDraggedPosition(int position);
  void SetDraggedPositions(std::vector<int> positions) { dragged_ = std::move(positions); }

  // The gap a drag at this point of the viewport drops into, shown as a line: 1 before the
  // first entry, Count() + 1 after the last.
  int ShowDropAt(const QPoint& position);
  // The gap shown, 0 when none; hides it.
  int TakeDrop();
  int DropGap() const { return dropGap_; }

  // A short note at the foot of the list, gone after a few seconds (what an edit did and how
  // to take it back).
  void ShowNote(const QString& text);
  QString Note() const { return note_; }

  // Beside each entry: a small thumbnail and the picture's size, read on worker threads and
  // shown as they come. The size reads "" until known.
  QString SizeText(int position) const;
  bool HasThumbnail(int position) const;
  // What is known of a picture so far (sorting by date or size uses it).
  std::optional<PictureFacts> Facts(const std::string& path) const;
  // Waits until the facts and thumbnails asked for so far are read (for tests).
  void WaitForFacts();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QTreeWidgetItem* ItemAt(int position) const;
  QTreeWidgetItem* NewItem(const std::string& text) const;
  // The top of the gap before `position` in viewport coordinates.
  int GapY(int position) const;
  // Asks for the facts and thumbnails of the pictures listed, once the list has settled.
  void WantFacts();
  void ShowFacts();

  FileListEvents* events_ = nullptr;
  PictureList pictures_;
  std::vector<int> dragged_;
  int dropGap_ = 0;
  // A press on one of several chosen entries keeps them all, for a drag; a release without a
  // drag then chooses that one alone.
  int pressedInSelection_ = 0;
  QString note_;
  QTimer noteTimer_;
  QTimer wantTimer_;   // coalesces the asks of a scan adding many files
  QTimer factsTimer_;  // coalesces the redraws of facts arriving one by one
  std::unique_ptr<preview::ThumbnailSource> thumbnailSource_;
  // Last: their threads end before the members their jobs use go.
  std::unique_ptr<preview::ThumbnailLoader> thumbnails_;
  std::unique_ptr<PictureFactsLoader> facts_;
};

}  // namespace jx::window
