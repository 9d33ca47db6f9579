#pragma once
#include <QPushButton>

namespace jx::window {

// A push button whose caption wraps onto several lines when it is wider than the button, as
// the tall narrow "Move Up" and "Move Down" buttons need.
class FormButton : public QPushButton {
 public:
  FormButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace jx::window
