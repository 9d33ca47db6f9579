#include "join/host/StartJoining.h"

#include <cctype>

#include "join/drawing/PictureSource.h"
#include "join/host/JoinImages.h"
#include "join/output/OutputFormat.h"
#include "join/plan/PathNames.h"
#include "platform/core/StepRunner.h"
#include "platform/files/WritableFolder.h"

namespace jx {

std::string NotWritableMessage(const std::string& reason) {
  return "Cannot write in this folder (" + reason + "). Please select another folder.";
}

std::string OutputFileName(const std::string& folderText, const std::string& item1,
                           const std::string& base) {
  // Only the file name of item 1 decides the extension, so a dot in a folder name cannot leak
  // folders into the output name; a name without one (or ending in one) gives a bitmap.
  const std::string name = FileNameOf(item1);
  std::string extension = name.find('.') == std::string::npos ? std::string() : ExtensionOf(name);
  if (extension.empty()) extension = "bmp";
  std::string out = folderText;
  if (out.empty() || out.back() != '/') out += '/';
  out += base;
  out += '.';
  out += extension;
  return out;
}

JoinRequestOutcome StartJoining(JoinRequestHost& host) {
  FilePictureSource source;
  return StartJoining(host, source);
}

JoinRequestOutcome StartJoining(JoinRequestHost& host, PictureSource& source) {
  using Status = JoinRequestOutcome::Status;
  JoinRequestOutcome outcome;
  if (host.IsBusy()) return outcome;  // joins never nest

  StepRunner steps(host.Reports(), kRequestLocation);
  auto finish = [&](Status status) {
    outcome.status = status;
    outcome.failures += steps.Failures();
    return outcome;
  };

  bool noFiles = false;
  steps.Step(100, [&] { noFiles = host.ItemCount() <= 0; });
  if (noFiles) {
    steps.Step(130, [&] { host.ShowMessage(kNoFilesMessage); });
    return finish(Status::kNoFiles);
  }
  bool noFolder = false;
  bool notChosen = false;
  steps.Step(102, [&] { noFolder = !FolderExists(host.OutputFolderText()); });
  if (noFolder) {
    steps.Step(128, [&] { host.ShowMessage(kNoFolderMessage); });
    return finish(Status::kNoFolder);
  }

  // Found before any picture is read, in the system's words.
  std::string unwritable;
  steps.Step(102, [&] { unwritable = files::FolderWriteProblem(host.OutputFolderText()); });
  if (!unwritable.empty()) {
    steps.Step(128, [&] { host.ShowMessage(NotWritableMessage(unwritable)); });
    return finish(Status::kNotWritable);
  }

  steps.Step(104, [&] { host.SetBusyPointer(true); });
  steps.Step(106, [&] {
    const std::string chosen = host.OutputExtension();
    const std::string formed = OutputFileName(
        host.OutputFolderText(), chosen.empty() ? host.ItemText(1) : "joined." + chosen,
        host.OutputBaseName());
    outcome.outputFile = host.ChooseOutputFile(formed);
    if (outcome.outputFile.empty()) notChosen = true;
  });
  if (notChosen) {
    steps.Step(116, [&] { host.SetBusyPointer(false); });
    return finish(Status::kNotChosen);
  }

  // Choices the output cannot take (a transparent background for a JPEG) are refused before
  // anything is read.
  std::string refusal;
  if (!outcome.outputFile.empty()) {
    try {
      const OutputKind kind = OutputKindOf(ExtensionOf(FileNameOf(outcome.outputFile)));
      refusal = LayoutRefusal(host.Layout(), host.VerticalChosen(), VerticalLimitOf(kind),
                              HoldsAlpha(kind));
    } catch (...) {
      refusal.clear();  // a host that cannot tell its choices gets the plain join
    }
  }
  if (!refusal.empty()) {
    refusal[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(refusal[0])));
    steps.Step(116, [&] { host.SetBusyPointer(false); });
    steps.Step(126, [&] { host.ShowMessage(refusal + "."); });
    return finish(Status::kRefusedLayout);
  }

  Status status = Status::kNoLayout;
  auto run = [&](bool vertical) {
    if (outcome.outputFile.empty()) return;  // no name was formed: nothing to write to
    JoinResult result = JoinImages(host, source, outcome.outputFile, vertical);
    outcome.filesWritten = std::move(result.filesWritten);
    outcome.failures += result.failures;
    status = result.stopped ? Status::kStopped : Status::kJoined;
    if (!result.refusal.empty()) status = Status::kRefusedSize, refusal = result.refusal;
  };
  bool vertical = false;
  bool horizontal = false;
  steps.Step(108, [&] { vertical = host.VerticalChosen(); });
  if (vertical) {
    steps.Step(110, [&] { run(true); });
  } else {
    steps.Step(112, [&] { horizontal = host.HorizontalChosen(); });
    if (horizontal) steps.Step(114, [&] { run(false); });
  }

  steps.Step(116, [&] { host.SetBusyPointer(false); });
  steps.Step(118, [&] {
    host.SetProgress(0.0, status == Status::kStopped ? kStoppedProgressText : kIdleProgressText);
  });
  // A stopped run gets no "Done." box; a refused one says why instead.
  if (status == Status::kRefusedSize) {
    steps.Step(126, [&] { host.ShowMessage(refusal + "."); });
  } else if (status == Status::kStopped) {
    steps.Step(126, [&] { host.ShowStopped(outcome.filesWritten); });
  } else {
    steps.Step(126, [&] { host.ShowDone(outcome.filesWritten); });
  }
  return finish(status);
}

}  // namespace jx
