#include "platform/core/StepRunner.h"

#include <new>

namespace jx {

bool StepRunner::Step(int step, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const RuntimeError& e) {
    ReportAt(step, e);
  } catch (const std::bad_alloc&) {
    ReportAt(step,
             RuntimeError(err::kOutOfMemory, "Juxtaplex", StandardDescription(err::kOutOfMemory)));
  } catch (const std::exception& e) {
    // Anything else is a fault of ours; it is still reported, never allowed to end the run.
    ReportAt(step, RuntimeError(err::kInvalidCall, "Juxtaplex", e.what()));
  }
  return false;
}

void StepRunner::ReportAt(int step, const RuntimeError& error) {
  ++failures_;
  sink_.Report(ErrorReport{error.Number(), error.Source(), error.Description(), location_, step});
}

}  // namespace jx
