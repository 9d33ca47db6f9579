// "Start Joining": the engine's request, run on a worker thread while the window stays free.
#include <QEventLoop>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <future>
#include <thread>

#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "window/Form1.h"
#include "window/model/RunSummary.h"

namespace jx::window {

namespace {

// A run's events handed from the worker to the window's thread, one at a time: the worker waits
// until the window has shown each, so reports, progress and the stop request keep the order
// they had when the run shared the window's thread.
class WindowThreadEvents final : public JoinEvents {
 public:
  // `started` and `failed` let the window keep its own account of the run, before the event
  // is shown.
  WindowThreadEvents(QObject& window, JoinEvents& shown, std::function<void()> pending,
                     std::function<void(std::size_t, std::size_t)> started,
                     std::function<void(const Diagnostic&)> failed)
      : window_(window),
        shown_(shown),
        pending_(std::move(pending)),
        started_(std::move(started)),
        failed_(std::move(failed)) {}

  void PictureStarted(std::size_t index, std::size_t count) override {
    OnWindowThread([&] {
      started_(index, count);
      shown_.PictureStarted(index, count);
      pending_();
    });
  }
  void Failed(const Diagnostic& diagnostic) override {
    OnWindowThread([&] {
      failed_(diagnostic);
      shown_.Failed(diagnostic);
    });
  }
  void NotStitched(const std::string& first, const std::string& second,
                   const std::string& reason) override {
    OnWindowThread([&] { shown_.NotStitched(first, second, reason); });
  }
  void FileWritten(const std::string& path) override {
    OnWindowThread([&] { shown_.FileWritten(path); });
  }
  void ColourProfileIgnored(const std::string& path, const std::string& reason) override {
    OnWindowThread([&] { shown_.ColourProfileIgnored(path, reason); });
  }

 private:
  void OnWindowThread(const std::function<void()>& body) {
    std::promise<void> done;
    auto shown = done.get_future();
    QMetaObject::invokeMethod(
        &window_,
        [&] {
          try {
            body();
          } catch (...) {
            done.set_exception(std::current_exception());
            return;
          }
          done.set_value();
        },
        Qt::QueuedConnection);
    shown.get();
  }

  QObject& window_;
  JoinEvents& shown_;
  std::function<void()> pending_;
  std::function<void(std::size_t, std::size_t)> started_;
  std::function<void(const Diagnostic&)> failed_;
};

}  // namespace

void Form1::PushButton2_Click() {
  // During a run the button is "Stop".
  if (joinBusy_) {
    StopRun();
    return;
  }
  if (IsBusy()) return;
  stopRun_ = false;  // an Escape belongs to the run it was pressed in
  colourNotes_.clear();
  leftOut_.clear();
  runInputs_.clear();
  runCount_ = 0;
  skipReports_ = false;
  StartJoining(*this);
  runCount_ = 0;
  skipReports_ = false;
}

void Form1::PictureBegins(std::size_t index, std::size_t count) {
  if (index == 0 || !runClock_.isValid()) runClock_.start();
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

void Form1::ColourProfileIgnored(const std::string& path, const std::string& reason) {
  colourNotes_.push_back("Colours read as sRGB: " + FileNameOf(path) + ": " + reason + ".");
}

JoinResult Form1::RunJoin(const JoinRequest& request, JoinEvents& events, const StopQuery&,
                          PictureSource& source) {
  // The window's own loop runs while the worker joins: it repaints, moves, answers "Help";
  // the busy pointer keeps the list and the run's controls from taking input, as before.
  runInputs_ = request.inputs;
  runClock_.invalidate();
  WindowThreadEvents forwarded(
      *this, events, [this] { services_.ProcessPendingEvents(); },
      [this](std::size_t index, std::size_t count) { PictureBegins(index, count); },
      [this](const Diagnostic& diagnostic) { NoteFailure(diagnostic); });
  QEventLoop loop;
  JoinResult result;
  std::exception_ptr failure;
  std::jthread worker([&] {
    try {
      result = Join(
          request, forwarded, [this] { return StopRequested(); }, source);
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace jx::window
