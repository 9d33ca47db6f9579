#pragma once
#include <functional>
#include <string>

#include "platform/core/ErrorReport.h"

namespace jx {

// Runs the numbered steps of one routine under one error handler: a failing step is reported
// to the sink with its number and the routine goes on with the next step.
class StepRunner {
 public:
  StepRunner(ReportSink& sink, std::string location)
      : sink_(sink), location_(std::move(location)) {}

  // Runs `body` as step `step`; true when it finished without an error.
  bool Step(int step, const std::function<void()>& body);

  // Reports `error` as a failure of `step` without running anything.
  void ReportAt(int step, const RuntimeError& error);

  const std::string& Location() const { return location_; }
  int Failures() const { return failures_; }

 private:
  ReportSink& sink_;
  std::string location_;
  int failures_ = 0;
};

}  // namespace jx
