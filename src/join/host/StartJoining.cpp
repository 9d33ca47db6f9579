/*
 * Takes one request from its checks to its closing message, in halves so that the join itself may
 * run elsewhere. Begin either refuses or prepares a JoinImagesRun; once it has returned true,
 * Finish or Fail closes the request, and both go through End, which puts the window back to idle.
 * State carries the outcome, the pending status and the run between these calls. The blocking
 * StartJoining drives the same halves in one call.
 */
#include "join/host/StartJoining.h"

#include <cctype>
#include <memory>

#include "join/drawing/PictureSource.h"
#include "join/host/JoinImages.h"
#include "join/host/ReportSteps.h"
#include "join/output/OutputFormat.h"
#include "join/plan/PathNames.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/StepRunner.h"
#include "platform/files/WritableFolder.h"

namespace jx {

std::string NotWritableMessage(const std::string& reason) {
  return "Cannot write in this folder (" + reason + "). Please select another folder.";
}

std::string NotDoneMessage(std::size_t written, std::size_t failed) {
  if (written == 0) return "Nothing was written.";
  if (failed == 0) return {};
  return "Only " + std::to_string(written) + " of " + std::to_string(written + failed) +
         " files were written.";
}

std::string OutputFileName(const std::string& folderText, const std::string& item1,
                           const std::string& base) {
  // The empty third argument means that no extension was chosen, so item 1's is used.
  return FormOutputName(folderText, item1, std::string(), base);
}

JoinRequestOutcome StartJoining(JoinRequestHost& host) {
  FilePictureSource source;
  return StartJoining(host, source);
}

struct JoinRequestRun::State {
  explicit State(JoinRequestHost& h) : host(h), steps(h.Reports(), kRequestLocation) {}
  JoinRequestHost& host;
  StepRunner steps;
  JoinRequestOutcome outcome;
  JoinRequestOutcome::Status status = JoinRequestOutcome::Status::kBusy;
  std::string refusal;
  int runStep = 0;  // the step the join runs in, vertical or horizontal
  // Null until Begin returns true; Request, Events and Finish dereference it unchecked.
  std::unique_ptr<JoinImagesRun> run;
  bool ended = false;
};

JoinRequestRun::JoinRequestRun(JoinRequestHost& host) : state_(std::make_unique<State>(host)) {}
JoinRequestRun::~JoinRequestRun() = default;

const JoinRequest& JoinRequestRun::Request() const {
  return state_->run->Request();
}
JoinEvents& JoinRequestRun::Events() {
  return state_->run->Events();
}
const JoinRequestOutcome& JoinRequestRun::Outcome() const {
  return state_->outcome;
}

bool JoinRequestRun::Begin() {
  using Status = JoinRequestOutcome::Status;
  State& s = *state_;
  JoinRequestHost& host = s.host;
  StepRunner& steps = s.steps;
  JoinRequestOutcome& outcome = s.outcome;
  // Leaves before any step: the outcome keeps its initial kBusy and the host's pointer is not
  // touched.
  if (host.IsBusy()) return false;  // joins never nest
  // Closes a refused request without End, so neither the progress text nor a closing message
  // follows. A refusal after the busy pointer is shown must therefore reset the pointer itself
  // first.
  auto finish = [&](Status status) {
    outcome.status = status;
    outcome.failures += steps.Failures();
    s.ended = true;
    return false;
  };

  // The flag starts as "no objection": if the step fails, the failure is reported and the request
  // goes on.
  bool noFiles = false;
  steps.Step(request_step::kCheckList, [&] { noFiles = host.ItemCount() <= 0; });
  if (noFiles) {
    steps.Step(request_step::kRefuseEmptyList, [&] { host.ShowMessage(kNoFilesMessage); });
    return finish(Status::kNoFiles);
  }
  bool noFolder = false;
  bool notChosen = false;
  steps.Step(request_step::kCheckFolder,
             [&] { noFolder = !FolderExists(host.OutputFolderText()); });
  if (noFolder) {
    steps.Step(request_step::kRefuseFolder, [&] { host.ShowMessage(kNoFolderMessage); });
    return finish(Status::kNoFolder);
  }

  // Found before any picture is read, in the system's words.
  std::string unwritable;
  steps.Step(request_step::kCheckFolder,
             [&] { unwritable = files::FolderWriteProblem(host.OutputFolderText()); });
  if (!unwritable.empty()) {
    steps.Step(request_step::kRefuseFolder,
               [&] { host.ShowMessage(NotWritableMessage(unwritable)); });
    return finish(Status::kNotWritable);
  }

  steps.Step(request_step::kBusy, [&] { host.SetBusyPointer(true); });
  // Item 1 is read only when the host names no extension. If this step throws, the name stays
  // empty but notChosen stays false, so the request goes on to End without a join.
  steps.Step(request_step::kFormName, [&] {
    const std::string chosen = host.OutputExtension();
    const std::string formed =
        FormOutputName(host.OutputFolderText(), chosen.empty() ? host.ItemText(1) : std::string(),
                       chosen, host.OutputBaseName());
    outcome.outputFile = host.ChooseOutputFile(formed);
    if (outcome.outputFile.empty()) notChosen = true;
  });
  if (notChosen) {
    steps.Step(request_step::kIdle, [&] { host.SetBusyPointer(false); });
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
    // The cast matters: toupper is undefined for a negative char.
    refusal[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(refusal[0])));
    steps.Step(request_step::kIdle, [&] { host.SetBusyPointer(false); });
    steps.Step(request_step::kEnd, [&] { host.ShowMessage(refusal + "."); });
    return finish(Status::kRefusedLayout);
  }

  // Holds until Finish replaces it, and so is what End reports when no join starts.
  s.status = Status::kNoLayout;
  bool vertical = false;
  bool horizontal = false;
  // Vertical wins when both are chosen; horizontal is then not even asked.
  steps.Step(request_step::kReadVertical, [&] { vertical = host.VerticalChosen(); });
  if (vertical) {
    s.runStep = request_step::kJoinVertical;
  } else {
    steps.Step(request_step::kReadHorizontal, [&] { horizontal = host.HorizontalChosen(); });
    if (horizontal) s.runStep = request_step::kJoinHorizontal;
  }
  // No name was formed: nothing to write to.
  if (s.runStep != 0 && !outcome.outputFile.empty()) {
    // Building the run reads the host's list and choices. Should that throw, s.run stays null and
    // the request ends below.
    steps.Step(s.runStep, [&] {
      s.run = std::make_unique<JoinImagesRun>(host, outcome.outputFile, vertical);
    });
    if (s.run) return true;
  }
  End();
  return false;
}

JoinRequestOutcome JoinRequestRun::Finish(JoinResult joined) {
  using Status = JoinRequestOutcome::Status;
  State& s = *state_;
  JoinResult result = s.run->Finish(std::move(joined));
  s.outcome.filesWritten = std::move(result.filesWritten);
  s.outcome.writeFailures = result.writeFailures;
  s.outcome.failures += result.failures;
  s.status = result.stopped ? Status::kStopped : Status::kJoined;
  // A refusal outranks a stop when the result carries both.
  if (!result.refusal.empty()) s.status = Status::kRefusedSize, s.refusal = result.refusal;
  End();
  return s.outcome;
}

JoinRequestOutcome JoinRequestRun::Fail(std::exception_ptr failure) {
  // Reported at the step the join was started in: 110 for vertical, 114 for horizontal.
  state_->steps.ReportAt(state_->runStep, AsRuntimeError(failure));
  End();
  return state_->outcome;
}

void JoinRequestRun::End() {
  using Status = JoinRequestOutcome::Status;
  State& s = *state_;
  // A request ends once: a later call changes neither the window nor the failure count.
  if (s.ended) return;
  s.ended = true;
  JoinRequestHost& host = s.host;
  StepRunner& steps = s.steps;
  const Status status = s.status;
  steps.Step(request_step::kIdle, [&] { host.SetBusyPointer(false); });
  steps.Step(request_step::kIdleProgress, [&] {
    host.SetProgress(0.0, status == Status::kStopped ? kStoppedProgressText : kIdleProgressText);
  });
  // A stopped run gets no "Done." box; a refused one says why instead, and one that wrote
  // nothing, or not all, says so.
  const std::string notDone =
      status == Status::kJoined ? NotDoneMessage(s.outcome.filesWritten.size(),
                                                 static_cast<std::size_t>(s.outcome.writeFailures))
                                : std::string();
  // The order decides the message. notDone is filled for kJoined alone, so a stopped run with
  // write failures still gets ShowStopped; kNoLayout falls through to ShowDone.
  if (status == Status::kRefusedSize) {
    steps.Step(request_step::kEnd, [&] { host.ShowMessage(s.refusal + "."); });
  } else if (!notDone.empty()) {
    steps.Step(request_step::kEnd, [&] { host.ShowNotDone(notDone, s.outcome.filesWritten); });
  } else if (status == Status::kStopped) {
    steps.Step(request_step::kEnd, [&] { host.ShowStopped(s.outcome.filesWritten); });
  } else {
    steps.Step(request_step::kEnd, [&] { host.ShowDone(s.outcome.filesWritten); });
  }
  s.outcome.status = status;
  // Added last, so that failures of the closing steps above count too. The join's own failures
  // were added in Finish.
  s.outcome.failures += steps.Failures();
}

JoinRequestOutcome StartJoining(JoinRequestHost& host, PictureSource& source) {
  JoinRequestRun run(host);
  if (!run.Begin()) return run.Outcome();
  const StopQuery stop = [&host] {
    host.DoEvents();
    return host.StopRequested();
  };
  JoinResult result;
  // Only the join is guarded here; what Finish throws is not reported as a failure of the join.
  try {
    result = host.RunJoin(run.Request(), run.Events(), stop, source);
  } catch (...) {
    return run.Fail(std::current_exception());
  }
  return run.Finish(std::move(result));
}

}  // namespace jx
