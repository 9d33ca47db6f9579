/*
 * Reads a host's list and choices into one JoinRequest, lets the host run it, and hands the join's
 * events back to the host. JoinImagesRun keeps the step runner, the request and the event adapter
 * together, because the adapter refers to the other two for as long as the join runs. The blocking
 * JoinImages calls build such a run, pass its request and events to RunJoin and finish with the
 * runner's failure count. Failures while reading the request and during the join thus land in one
 * count.
 */
#include "join/host/JoinImages.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "join/drawing/PictureSource.h"
#include "join/host/ReportSteps.h"
#include "join/plan/PathNames.h"
#include "join/plan/PlanMap.h"
#include "join/plan/RunPlan.h"
#include "platform/core/StepRunner.h"

namespace jx {

namespace {

// A run's events as the host shows them: progress and the busy pointer, numbered reports,
// neighbours not stitched, files written, profiles that cannot be used.
class HostEvents final : public JoinEvents {
 public:
  HostEvents(JoinHost& host, StepRunner& steps, const JoinRequest& request)
      : host_(host), steps_(steps), request_(request) {}

  // index counts from 0, so with 4 pictures the first shows 25 and the last 100 as it starts. A
  // count of 0 is taken as 1 to avoid dividing by zero.
  void PictureStarted(std::size_t index, std::size_t count) override {
    steps_.Step(join_step::kProgress, [&] {
      host_.SetProgress(static_cast<double>(index + 1) /
                            static_cast<double>(std::max<std::size_t>(count, 1)) * 100.0,
                        "Processing: " + FileNameOf(request_.inputs.at(index)));
      host_.SetBusyPointer(true);
    });
  }
  void Failed(const Diagnostic& diagnostic) override {
    steps_.ReportAt(JoinStepOf(diagnostic, request_.vertical), diagnostic.error);
  }
  void NotStitched(const std::string& first, const std::string& second,
                   const std::string& reason) override {
    steps_.Step(join_step::kNotStitched, [&] { host_.NotStitched(first, second, reason); });
  }
  // Called without a step, as is ColourProfileIgnored: what the host throws here goes on to the
  // caller.
  void FileWritten(const std::string& path) override { host_.FileWritten(path); }
  void ColourProfileIgnored(const std::string& path, const std::string& reason) override {
    host_.ColourProfileIgnored(path, reason);
  }

 private:
  JoinHost& host_;
  StepRunner& steps_;
  const JoinRequest& request_;
};

}  // namespace

JoinResult JoinImages(JoinHost& host, const std::string& sOutputFile, bool bVertical) {
  FilePictureSource source;
  return JoinImages(host, source, sOutputFile, bVertical);
}

JoinRequest ReadJoinRequest(const JoinHost& host, const std::string& outputFile, bool vertical,
                            StepRunner* steps) {
  auto step = [steps](int number, const std::function<void()>& body) {
    if (steps) {
      steps->Step(number, body);
    } else {
      body();
    }
  };
  JoinRequest request;
  request.outputFile = outputFile;
  request.vertical = vertical;
  // The split name is dropped; what counts is the error the call may raise, reported under its own
  // step.
  step(join_step::kOutputName, [&] { (void)SplitOutputName(outputFile); });
  step(join_step::kReadOptions, [&] {
    request.reduced = host.ReducedSize();
    request.choices = host.Layout();
  });
  if (request.reduced) step(join_step::kReadPercent, [&] { request.percent = host.SliderValue(); });
  std::int32_t count = 0;
  step(join_step::kCountItems, [&] { count = std::max<std::int32_t>(host.ItemCount(), 0); });
  // Host positions count from 1. With a step runner, an unreadable item is reported and left out:
  // with item 2 of 3 unreadable, inputs holds items 1 and 3.
  for (std::int32_t i = 1; i <= count; ++i) {
    try {
      request.inputs.push_back(host.ItemText(i));
    } catch (...) {
      if (!steps) throw;
      Diagnostic unread;
      unread.stage = Stage::kProbe;
      steps->ReportAt(JoinStepOf(unread, vertical), AsRuntimeError(std::current_exception()));
    }
  }
  if (request.choices.mapFormat) {
    request.mapFile = MapBeside(outputFile, *request.choices.mapFormat);
  }
  request.quality = host.OutputQuality();
  request.lossless = host.LosslessOutput();
  return request;
}

struct JoinImagesRun::State {
  State(JoinHost& host, const std::string& outputFile, bool vertical)
      : steps(host.Reports(), kJoinLocation),
        request(ReadJoinRequest(host, outputFile, vertical, &steps)),
        events(host, steps, request) {}
  // Declaration order matters: the request is read through steps, and events keeps references to
  // both.
  StepRunner steps;
  const JoinRequest request;
  HostEvents events;
};

JoinImagesRun::JoinImagesRun(JoinHost& host, const std::string& outputFile, bool vertical)
    : state_(std::make_unique<State>(host, outputFile, vertical)) {}
JoinImagesRun::~JoinImagesRun() = default;

const JoinRequest& JoinImagesRun::Request() const {
  return state_->request;
}
JoinEvents& JoinImagesRun::Events() {
  return state_->events;
}
JoinResult JoinImagesRun::Finish(JoinResult result) {
  // Replaces the count in the result instead of adding to it.
  result.failures = state_->steps.Failures();
  return result;
}

JoinResult JoinImages(JoinHost& host, PictureSource& source, const std::string& sOutputFile,
                      bool bVertical) {
  // Events are handled first, so a stop asked for by a handler is seen in the same query.
  const StopQuery stop = [&host] {
    host.DoEvents();
    return host.StopRequested();
  };
  JoinImagesRun run(host, sOutputFile, bVertical);
  return run.Finish(host.RunJoin(run.Request(), run.Events(), stop, source));
}

}  // namespace jx
