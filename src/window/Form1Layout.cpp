// The "Layout..." button: the layout choices, their dialog and their settings.
#include <QPushButton>

#include "window/Form1.h"
#include "window/LayoutDialog.h"
#include "window/LayoutSettings.h"

namespace jx::window {

namespace {

QString LayoutCaption(const LayoutChoices& choices) {
  return choices.IsDefault() ? "Layout..." : "Layout... (custom)";
}

}  // namespace

void Form1::RestoreLayout() {
  // Each value falls back to its default on its own; nothing here stops the start.
  model_.Choices().layout = ReadLayoutSettings(services_.Settings());
  pushButton10_->setText(LayoutCaption(model_.Choices().layout));
}

void Form1::SetLayout(const LayoutChoices& choices) {
  model_.Choices().layout = choices;
  pushButton10_->setText(LayoutCaption(model_.Choices().layout));
  InEvent("Form1.PushButton10_Click",
          [&] { WriteLayoutSettings(services_.Settings(), model_.Choices().layout); });
  PreviewChanged();
}

void Form1::PushButton10_Click() {
  if (IsBusy()) return;  // a run has read its choices already; no dialog inside its events
  LayoutDialog dialog(model_.Choices().layout, VerticalChosen(), this);
  if (dialog.exec() == QDialog::Accepted && dialog.Acceptable()) SetLayout(dialog.Choices());
}

}  // namespace jx::window
