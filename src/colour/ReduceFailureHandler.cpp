/*
 * Keeps one process-wide handler that decides whether the program goes on after a failed
 * reduction.
 */
#include "colour/ReduceFailureHandler.h"

#include <cstdlib>
#include <utility>

namespace jx {

namespace {

ReduceFailureHandler& CurrentHandler() {
  static ReduceFailureHandler handler;
  return handler;
}

}  // namespace

ReduceFailureHandler SetReduceFailureHandler(ReduceFailureHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

void AskToContinueAfterReduceFailure(const std::string& message) {
  const ReduceFailureHandler& handler = CurrentHandler();
  // The empty test comes first, as calling an empty std::function throws.
  if (!handler || handler(message)) return;
  std::exit(EXIT_FAILURE);
}

}  // namespace jx
