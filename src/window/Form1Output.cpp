// The "Output..." button: the output's format, quality, name and what to do with a file of that
// name; and what the window says once a run has written its files.
#include <QPushButton>
#include <filesystem>

#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "platform/files/FolderPath.h"
#include "window/Form1.h"
#include "window/OutputDialog.h"
#include "window/model/RunSummary.h"

namespace jx::window {

namespace {

QString OutputCaption(const OutputChoices& choices) {
  return choices.IsDefault() ? "Output..." : "Output... (custom)";
}

bool Taken(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace

void Form1::RestoreOutput() {
  // Each value falls back to its default on its own; nothing here stops the start.
  model_.Choices().output = ReadOutputSettings(services_.Settings());
  pushButton12_->setText(OutputCaption(model_.Choices().output));
}

void Form1::SetOutput(const OutputChoices& choices) {
  model_.Choices().output = choices;
  pushButton12_->setText(OutputCaption(model_.Choices().output));
  InEvent("Form1.PushButton12_Click",
          [&] { WriteOutputSettings(services_.Settings(), model_.Choices().output); });
  PreviewChanged();
}

void Form1::PushButton12_Click() {
  if (IsBusy()) return;  // a run has read its choices already
  OutputDialog dialog(model_.Choices().output, this);
  if (dialog.exec() == QDialog::Accepted && dialog.Acceptable()) SetOutput(dialog.Choices());
}

std::string Form1::OutputExtension() const {
  return model_.Choices().output.format == "first" ? std::string() : model_.Choices().output.format;
}

std::string Form1::ChooseOutputFile(const std::string& formed) {
  switch (model_.Choices().output.exists) {
    case OutputChoices::Exists::kReplace:
      return formed;
    case OutputChoices::Exists::kNumber:
      return FreeOutputName(formed);
    case OutputChoices::Exists::kAsk:
      break;
  }
  if (!Taken(formed)) return formed;
  const auto answer = services_.MessageBox(
      "\"" + FileNameOf(formed) + "\" already exists in this folder.\r\rReplace it?",
      services::MessageButtons::kYesNo, services::MessageIcon::kWarning, applicationTitle_);
  return answer == services::MessageAnswer::kYes ? formed : std::string();
}

void Form1::ShowDone(const std::vector<std::string>& written) {
  if (stopRequested_) return;
  RunOutcome outcome;
  outcome.written = written;
  outcome.leftOut = leftOut_;
  outcome.notes = colourNotes_;
  const EndOfRunText end = EndOfRun(outcome);
  // Neither layout chosen: no run was made, and nothing was meant to be written.
  if (written.empty() && runInputs_.empty() && leftOut_.empty()) {
    ShowMessage(kDoneMessage);
    return;
  }
  if (end.plain) {
    ShowMessage(end.text);
    return;
  }
  const std::string& first = written.front();
  const auto slash = first.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : first.substr(0, slash + 1);
  const auto answer = services_.DoneBox(end.text, end.detail);
  if (answer == services::MessageAnswer::kOpenFolder) services_.OpenFolder(folder);
  if (answer == services::MessageAnswer::kOpenPicture) (void)services_.OpenFile(first);
}

}  // namespace jx::window
