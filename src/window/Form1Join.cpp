// "Start Joining": the engine's request, run on a worker thread while the window stays free.
#include <QEventLoop>
#include <QMetaObject>
#include <future>
#include <thread>

#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "window/Form1.h"

namespace jx::window {

namespace {

// A run's events handed from the worker to the window's thread, one at a time: the worker waits
// until the window has shown each, so reports, progress and the stop request keep the order
// they had when the run shared the window's thread.
class WindowThreadEvents final : public JoinEvents {
 public:
  WindowThreadEvents(QObject& window, JoinEvents& shown, std::function<void()> pending)
      : window_(window), shown_(shown), pending_(std::move(pending)) {}

  void PictureStarted(std::size_t index, std::size_t count) override {
    OnWindowThread([&] {
      shown_.PictureStarted(index, count);
      pending_();
    });
  }
  void Failed(const Diagnostic& diagnostic) override {
    OnWindowThread([&] { shown_.Failed(diagnostic); });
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
};

}  // namespace

void Form1::PushButton2_Click() {
  if (IsBusy()) return;
  stopRun_ = false;  // an Escape belongs to the run it was pressed in
  colourNotes_.clear();
  StartJoining(*this);
}

void Form1::ColourProfileIgnored(const std::string& path, const std::string& reason) {
  colourNotes_.push_back("Colours read as sRGB: " + FileNameOf(path) + ": " + reason + ".");
}

JoinResult Form1::RunJoin(const JoinRequest& request, JoinEvents& events, const StopQuery&,
                          PictureSource& source) {
  // The window's own loop runs while the worker joins: it repaints, moves, answers "Help";
  // the busy pointer keeps the list and the run's controls from taking input, as before.
  WindowThreadEvents forwarded(*this, events, [this] { services_.ProcessPendingEvents(); });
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
