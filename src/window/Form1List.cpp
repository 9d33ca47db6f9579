// The input list's operations: removing, moving, clearing and dragging entries. Each acts on
// every chosen entry; the list's model does the edit and keeps it for Ctrl+Z.
#include <QFile>
#include <algorithm>

#include "platform/core/StepRunner.h"
#include "window/CursorFile.h"
#include "window/Form1.h"
#include "window/model/WindowSteps.h"

namespace jx::window {

namespace {

PictureList::Rows RowsOf(const std::vector<int>& positions) {
  PictureList::Rows rows;
  for (int position : positions) {
    if (position >= 1) rows.push_back(static_cast<std::size_t>(position - 1));
  }
  return rows;
}

std::vector<int> PositionsOf(const PictureList::Rows& rows) {
  std::vector<int> positions;
  for (std::size_t row : rows) positions.push_back(static_cast<int>(row) + 1);
  return positions;
}

QString NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return QFile::decodeName(
      QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
}

}  // namespace

void Form1::AppendPath(const std::string& path) {
  listView1_->Append(path);
}

void Form1::RemoveSelectedEntry() {
  if (IsBusy() || listView1_->Count() == 0) return;
  const std::vector<int> chosen = listView1_->SelectedPositions();
  if (chosen.empty()) return;
  const std::string first = listView1_->Text(chosen.front());
  const std::size_t removed = listView1_->Pictures().Remove(RowsOf(chosen));
  listView1_->ShowPictures();
  // The entry after the removed ones is chosen, so Delete can be pressed again.
  listView1_->SelectPositions({std::min(chosen.front(), listView1_->Count())});
  listView1_->ShowNote(removed == 1
                           ? QString("Removed %1 - Ctrl+Z puts it back").arg(NameOf(first))
                           : QString("Removed %1 pictures - Ctrl+Z puts them back").arg(removed));
}

void Form1::ListDeleteKey() {
  RemoveSelectedEntry();
}
void Form1::ListDoubleClick() {
  RemoveSelectedEntry();
}

void Form1::ListMoveKey(bool up) {
  if (up) {
    PushButton3_Click();
  } else {
    PushButton5_Click();
  }
}

// Move Up and Move Down: each chosen entry one place, a block at the end staying where it is.
void Form1::MoveChosen(const char* location, bool up) {
  StepRunner steps(*this, location);
  if (IsBusy()) return;                  // 100
  if (listView1_->Count() == 0) return;  // 102
  std::vector<int> chosen;
  steps.Step(move_step::kChosen, [&] { chosen = listView1_->SelectedPositions(); });
  const PictureList::Rows rows = RowsOf(chosen);
  PictureList::Rows now = rows;
  if (!rows.empty()) {  // 106
    steps.Step(move_step::kMove, [&] {
      now = up ? listView1_->Pictures().MoveUp(rows) : listView1_->Pictures().MoveDown(rows);
    });
  }
  if (now != rows) {
    const std::vector<int> positions = PositionsOf(now);
    steps.Step(move_step::kShow, [&] { listView1_->ShowPictures(); });
    steps.Step(move_step::kSelect, [&] { listView1_->SelectPositions(positions); });
    steps.Step(move_step::kEnsureVisible,
               [&] { listView1_->EnsureVisible(up ? positions.front() : positions.back()); });
    steps.Step(move_step::kFocusMoved, [&] { listView1_->setFocus(); });
    return;
  }
  steps.Step(move_step::kFocus, [&] { listView1_->setFocus(); });
}

void Form1::SortList(SortKey key) {
  if (IsBusy() || listView1_->Count() < 2) return;
  // The entries chosen stay chosen where they land.
  std::vector<std::string> chosen;
  for (int position : listView1_->SelectedPositions()) chosen.push_back(listView1_->Text(position));
  listView1_->Pictures().Sort(
      SortOrder(key, [this](const std::string& path) { return listView1_->Facts(path); }));
  listView1_->ShowPictures();
  std::vector<int> positions;
  for (int k = 1; k <= listView1_->Count() && !chosen.empty(); ++k) {
    const auto found = std::find(chosen.begin(), chosen.end(), listView1_->Text(k));
    if (found == chosen.end()) continue;
    chosen.erase(found);
    positions.push_back(k);
  }
  listView1_->SelectPositions(positions);
}

void Form1::ListSort(SortKey key) {
  SortList(key);
}

void Form1::PushButton3_Click() {
  MoveChosen(kMoveUpLocation, true);
}

void Form1::PushButton5_Click() {
  MoveChosen(kMoveDownLocation, false);
}

void Form1::PushButton6_Click() {
  StepRunner steps(*this, kClearLocation);
  if (IsBusy()) return;
  steps.Step(kClearStep, [&] {
    listView1_->Pictures().Clear();
    listView1_->ShowPictures();
  });
}

void Form1::ListEntryPressed() {
  // The drag pointer is read afresh at each click; without it the list keeps its own.
  try {
    listView1_->viewport()->setCursor(LoadCursorFile(BesideProgram("drag.ico")));
  } catch (const std::exception&) {
  }
}

void Form1::ListMouseDown() {
  buttonDown_ = true;
}

// A drag only shows where its entries will go; they move when the button is let go, to that
// gap, the entries between shifting one place. However far the pointer jumped between two
// moves, and whatever else the list holds, the result is that of carrying them there.
void Form1::ListMouseMove(const QPoint& position) {
  PointerOverBackground();
  if (!buttonDown_ || IsBusy()) return;
  if (listView1_->DraggedPositions().empty()) return;
  listView1_->ShowDropAt(position);
  // Near the list's top or bottom edge the neighbour comes into view, so a drag can carry
  // entries past what is shown.
  const int target = listView1_->HitTest(position);
  if (target == 0) return;
  const int rowHeight = listView1_->RowHeight(target);
  if (position.y() < rowHeight) {
    if (target >= 2) listView1_->EnsureVisible(target - 1);
  } else if (position.y() >= listView1_->viewport()->height() - rowHeight) {
    if (target + 1 <= listView1_->Count()) listView1_->EnsureVisible(target + 1);
  }
}

void Form1::ListMouseUp() {
  buttonDown_ = false;
  listView1_->viewport()->unsetCursor();
  const int gap = listView1_->TakeDrop();
  const std::vector<int> dragged = listView1_->DraggedPositions();
  if (gap == 0 || dragged.empty() || IsBusy()) return;
  const PictureList::Rows rows = RowsOf(dragged);
  const PictureList::Rows now =
      listView1_->Pictures().MoveTo(rows, static_cast<std::size_t>(gap - 1));
  if (now == rows) return;
  const std::vector<int> positions = PositionsOf(now);
  listView1_->ShowPictures();
  listView1_->SelectPositions(positions);
  listView1_->SetDraggedPositions(positions);
}

}  // namespace jx::window
