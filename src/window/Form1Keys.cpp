// The window's keys, stopping a run, and undoing list edits.
#include <QShortcut>

#include "window/Form1.h"

namespace jx::window {

// The window is the parent of each shortcut and deletes it, which is why the pointer is released
// here.
void Form1::BuildKeys() {
  auto key = [this](const QKeySequence& sequence, const std::function<void()>& action) {
    auto* shortcut = std::make_unique<QShortcut>(sequence, this).release();
    connect(shortcut, &QShortcut::activated, this, action);
  };
  key(QKeySequence(Qt::Key_F1), [this] { PushButton8_Click(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { PushButton1_Click(); });
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { PushButton4_Click(); });
  // The Return of the main keyboard and the Enter of the keypad.
  key(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { PushButton2_Click(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { PushButton2_Click(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Undo(); });
  key(QKeySequence(Qt::Key_Escape), [this] { StopRun(); });
}

// Only raises a flag, and only while a run is on. PushButton2_Click lowers it before the next run
// starts.
void Form1::StopRun() {
  if (joinBusy_) stopRun_ = true;
}

bool Form1::Undo() {
  if (IsBusy() || !listView1_->Pictures().Undo()) return false;
  listView1_->ShowPictures();
  return true;
}

}  // namespace jx::window
