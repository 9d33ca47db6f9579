// "Start Joining": the request read on the window's thread, the join run on the thread pool and
// watched; its events are posted to the window, which shows them in the order they happened.
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <future>

#include "join/drawing/PictureSource.h"
#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "window/Form1.h"
#include "window/model/RunSummary.h"

namespace jx::window {

namespace {

// The events of a run as the engine tells them on its thread, posted to the window's thread;
// the engine goes on without waiting for them to be shown.
class PostedEvents final : public JoinEvents {
 public:
  PostedEvents(std::function<void(std::function<void()>)> post, bool inStep, StopQuery stop)
      : post_(std::move(post)), inStep_(inStep), stop_(std::move(stop)) {}

  // What the window does with each, on its thread.
  // With the seconds since the run started, timed on the run's thread.
  std::function<void(std::size_t, std::size_t, double)> pictureStarted;
  std::function<void(const Diagnostic&)> failed;
  std::function<void(const std::string&, const std::string&, const std::string&)> notStitched;
  std::function<void(const std::string&)> fileWritten;
  std::function<void(const std::string&, const std::string&)> colourProfileIgnored;

  void PictureStarted(std::size_t index, std::size_t count) override {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (!inStep_) {
      post_([this, index, count, elapsed] { pictureStarted(index, count, elapsed); });
      return;
    }
    // The posted call alone holds the promise: shown, or dropped with a window that is gone,
    // the wait ends.
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> done = shown->get_future();
    post_([this, index, count, elapsed, shown] {
      pictureStarted(index, count, elapsed);
      shown->set_value();
    });
    shown.reset();
    // A window being destroyed cannot show it: its stop ends the wait.
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready && !stop_()) {
    }
  }
  void Failed(const Diagnostic& diagnostic) override {
    post_([this, diagnostic] { failed(diagnostic); });
  }
  void NotStitched(const std::string& first, const std::string& second,
                   const std::string& reason) override {
    post_([this, first, second, reason] { notStitched(first, second, reason); });
  }
  void FileWritten(const std::string& path) override {
    post_([this, path] { fileWritten(path); });
  }
  void ColourProfileIgnored(const std::string& path, const std::string& reason) override {
    post_([this, path, reason] { colourProfileIgnored(path, reason); });
  }

 private:
  std::function<void(std::function<void()>)> post_;
  const bool inStep_;
  const StopQuery stop_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

void Form1::PushButton2_Click() {
  // During a run the button is "Stop".
  if (joinBusy_) {
    StopRun();
    return;
  }
  if (IsBusy() || job_) return;
  stopRun_ = false;  // an Escape belongs to the run it was pressed in
  colourNotes_.clear();
  leftOut_.clear();
  runInputs_.clear();
  runCount_ = 0;
  skipReports_ = false;
  auto job = std::make_unique<JoinRequestRun>(*this);
  if (!job->Begin()) {
    runCount_ = 0;
    skipReports_ = false;
    return;
  }
  job_ = std::move(job);
  StartRun();
}

void Form1::StartRun() {
  runInputs_ = job_->Request().inputs;
  runFailure_ = nullptr;
  runResult_ = JoinResult{};
  JoinEvents& shown = job_->Events();
  // The events are shown while the run's request object lives: it ends after the last of them.
  auto events = std::make_shared<PostedEvents>(
      [this](std::function<void()> body) {
        QMetaObject::invokeMethod(
            this, [this, body = std::move(body)] { ShowRunEvent(body); }, Qt::QueuedConnection);
      },
      services_.RunsInStep(), [this] { return StopRequested(); });
  events->pictureStarted = [this, &shown](std::size_t index, std::size_t count, double elapsed) {
    PictureBegins(index, count, elapsed);
    shown.PictureStarted(index, count);
    services_.RunPictureShown();
  };
  events->failed = [this, &shown](const Diagnostic& diagnostic) {
    NoteFailure(diagnostic);
    shown.Failed(diagnostic);
  };
  events->notStitched = [&shown](const std::string& a, const std::string& b,
                                 const std::string& reason) { shown.NotStitched(a, b, reason); };
  events->fileWritten = [&shown](const std::string& path) { shown.FileWritten(path); };
  events->colourProfileIgnored = [&shown](const std::string& path, const std::string& reason) {
    shown.ColourProfileIgnored(path, reason);
  };
  if (!source_) source_ = std::make_unique<FilePictureSource>();
  run_ = QtConcurrent::run([this, request = job_->Request(), events, &source = *source_] {
    try {
      runResult_ = Join(
          request, *events, [this] { return StopRequested(); }, source);
    } catch (...) {
      runFailure_ = std::current_exception();
    }
  });
  runWatcher_.setFuture(run_);
}

void Form1::FinishRun() {
  // The results were written by the run's thread before it finished.
  std::unique_ptr<JoinRequestRun> job = std::move(job_);
  if (!job) return;
  if (runFailure_) {
    job->Fail(runFailure_);
  } else {
    job->Finish(std::move(runResult_));
  }
  runCount_ = 0;
  skipReports_ = false;
}

void Form1::ShowRunEvent(const std::function<void()>& body) {
  // A report box shown for one event lets the next ones arrive: they wait their turn here, so
  // that everything is shown in order and the end comes last.
  if (body) runQueue_.push_back(body);
  if (showingRunEvents_) return;
  showingRunEvents_ = true;
  while (!runQueue_.empty()) {
    const std::function<void()> next = std::move(runQueue_.front());
    runQueue_.pop_front();
    try {
      next();
    } catch (...) {
      // Each event reports its own failures; nothing escapes into the toolkit.
    }
  }
  showingRunEvents_ = false;
}

void Form1::HoldRunEvents(const std::function<void()>& body) {
  // A box of the window's own (closing's question, Help's message) shown during a run: the
  // run's events and its end wait behind it, as they do behind a report.
  const bool outermost = !showingRunEvents_;
  showingRunEvents_ = true;
  try {
    body();
  } catch (...) {
    if (outermost) showingRunEvents_ = false;
    throw;
  }
  if (!outermost) return;
  showingRunEvents_ = false;
  if (!runQueue_.empty()) {
    QMetaObject::invokeMethod(
        this, [this] { ShowRunEvent({}); }, Qt::QueuedConnection);
  }
}

bool Form1::Running() const {
  return job_ != nullptr;
}

void Form1::PictureBegins(std::size_t index, std::size_t count, double elapsed) {
  runElapsed_ = elapsed;
  runIndex_ = index;
  runCount_ = count;
}

void Form1::NoteFailure(const Diagnostic& diagnostic) {
  if (!diagnostic.item || *diagnostic.item >= runInputs_.size()) return;
  NoteLeftOut(leftOut_, FileNameOf(runInputs_[*diagnostic.item]), diagnostic.error.Description());
}

void Form1::ShowRunning(bool running) {
  // During a run only Stop (and Help) take clicks; the rest shows disabled.
  pushButton2_->setText(running ? "Stop" : "Start Joining");
  for (QWidget* control : std::initializer_list<QWidget*>{
           listView1_, pushButton1_, pushButton3_, pushButton4_, pushButton5_, pushButton6_,
           pushButton7_, pushButton9_, pushButton10_, pushButton11_, pushButton12_, option1_,
           option2_, option6_, option7_, slider2_, text1_}) {
    control->setEnabled(!running);
  }
}

void Form1::ShowStopped(const std::vector<std::string>& written) {
  if (stopRequested_) return;  // the window is closing
  RunOutcome outcome;
  outcome.stopped = true;
  outcome.written = written;
  outcome.leftOut = leftOut_;
  ShowMessage(EndOfRun(outcome).text);
}

void Form1::ShowNotDone(const std::string& text, const std::vector<std::string>& written) {
  (void)written;
  if (stopRequested_) return;  // the window is closing
  const std::string leftOut = LeftOutSentence(leftOut_);
  ShowMessage(leftOut.empty() ? text : text + "\r\r" + leftOut);
}

void Form1::ColourProfileIgnored(const std::string& path, const std::string& reason) {
  colourNotes_.push_back("Colours read as sRGB: " + FileNameOf(path) + ": " + reason + ".");
}

}  // namespace jx::window
