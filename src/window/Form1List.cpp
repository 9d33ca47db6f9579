// The input list's operations: removing, moving, clearing and dragging entries.
#include <QFile>

#include "platform/core/StepRunner.h"
#include "window/CursorFile.h"
#include "window/Form1.h"

namespace jx::window {

void Form1::AppendPath(const std::string& path) {
  listView1_->Append(path);
}

// Serves both the Delete key and a double click. Positions count from 1, and 0 means no entry is
// selected. The snapshot comes after the checks, so a refused removal leaves no undo step.
void Form1::RemoveSelectedEntry() {
  if (IsBusy() || listView1_->Count() == 0) return;
  const int selected = listView1_->SelectedPosition();
  if (selected == 0) return;
  RememberList();
  listView1_->RemoveAt(selected);
}

void Form1::ListDeleteKey() {
  RemoveSelectedEntry();
}
void Form1::ListDoubleClick() {
  RemoveSelectedEntry();
}

void Form1::PushButton3_Click() {
  StepRunner steps(*this, "Form1.PushButton3_Click");
  if (IsBusy()) return;                  // 100
  if (listView1_->Count() == 0) return;  // 102
  int i = 0;
  steps.Step(104, [&] { i = listView1_->SelectedPosition(); });
  if (i >= 2) {  // 106
    RememberList();
    // The copy goes in above the neighbour and pushes the original down to i + 1, where the next
    // step removes it. With A B C and i = 3, the list becomes A C B C, then A C B, and position 2
    // is selected.
    steps.Step(108, [&] { listView1_->InsertAt(i - 1, listView1_->Text(i)); });
    steps.Step(110, [&] { listView1_->RemoveAt(i + 1); });
    steps.Step(112, [&] { listView1_->Select(i - 1); });
    steps.Step(114, [&] { listView1_->EnsureVisible(i - 1); });
    steps.Step(116, [&] { listView1_->setFocus(); });
    return;
  }
  steps.Step(118, [&] { listView1_->setFocus(); });
}

void Form1::PushButton5_Click() {
  StepRunner steps(*this, "Form1.PushButton5_Click");
  if (IsBusy()) return;                  // 100
  if (listView1_->Count() == 0) return;  // 102
  int i = 0;
  steps.Step(104, [&] { i = listView1_->SelectedPosition(); });
  // With no entry selected there is nothing to move.
  if (i >= 1 && i < listView1_->Count()) {  // 106
    RememberList();
    // The copy has to land below the next entry, hence i + 2, and the original above it keeps its
    // position. With A B C and i = 1, the list becomes A B A C, then B A C, and position 2 is
    // selected.
    steps.Step(108, [&] { listView1_->InsertAt(i + 2, listView1_->Text(i)); });
    steps.Step(110, [&] { listView1_->RemoveAt(i); });
    steps.Step(112, [&] { listView1_->Select(i + 1); });
    steps.Step(114, [&] { listView1_->EnsureVisible(i + 1); });
    steps.Step(116, [&] { listView1_->setFocus(); });
    return;
  }
  steps.Step(118, [&] { listView1_->setFocus(); });
}

void Form1::PushButton6_Click() {
  StepRunner steps(*this, "Form1.PushButton6_Click");
  if (IsBusy()) return;
  // An empty list is not remembered, so no undo press is spent on restoring nothing.
  if (listView1_->Count() > 0) RememberList();
  steps.Step(100, [&] { listView1_->RemoveAll(); });
}

void Form1::ListEntryPressed() {
  listView1_->SetDraggedPosition(listView1_->SelectedPosition());
  // The drag pointer is read afresh at each click; without it the list keeps its own.
  try {
    listView1_->viewport()->setCursor(LoadCursorFile(BesideProgram("drag.ico")));
  } catch (const std::exception&) {
  }
}

void Form1::ListMouseDown() {
  buttonDown_ = true;
  // Lets the first swap of the next drag take its own snapshot.
  dragRemembered_ = false;
}

void Form1::ListMouseMove(const QPoint& position) {
  PointerOverBackground();
  if (!buttonDown_ || IsBusy()) return;
  const int target = listView1_->HitTest(position);
  const int dragged = listView1_->DraggedPosition();
  if (dragged == 0 || target == 0) return;
  const std::string draggedText = listView1_->Text(dragged);
  const std::string targetText = listView1_->Text(target);
  // The pointer is still on the dragged entry, or on one with the same text, so a swap would
  // change nothing.
  if (draggedText == targetText) return;
  // A whole drag is one move to undo.
  if (!dragRemembered_) {
    RememberList();
    dragRemembered_ = true;
  }
  // The dragged position follows the entry, so the next move swaps from there. Dragging A down
  // through A B C gives B A C, then B C A.
  listView1_->SetText(dragged, targetText);
  listView1_->SetText(target, draggedText);
  listView1_->Select(target);
  listView1_->SetDraggedPosition(target);
  // Near the list's top or bottom edge the neighbour comes into view, so a drag can carry an
  // entry past what is shown.
  const int rowHeight = listView1_->RowHeight(target);
  // With rows 20 high in a view of 200, a y below 20 shows the entry above the target, and a y
  // from 180 shows the one below.
  if (position.y() < rowHeight) {
    if (target >= 2) listView1_->EnsureVisible(target - 1);
  } else if (position.y() >= listView1_->viewport()->height() - rowHeight) {
    if (target + 1 <= listView1_->Count()) listView1_->EnsureVisible(target + 1);
  }
}

void Form1::ListMouseUp() {
  buttonDown_ = false;
  listView1_->viewport()->unsetCursor();
}

}  // namespace jx::window
