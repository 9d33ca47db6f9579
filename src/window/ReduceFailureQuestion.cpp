/*
 * Installs a handler that shows the message and returns true for Yes; it keeps a reference to
 * `services`, which must outlive it.
 */
#include "window/ReduceFailureQuestion.h"

#include "colour/ReduceFailureHandler.h"

namespace jx::window {

void AskUserOnReduceFailure(services::WindowServices& services) {
  SetReduceFailureHandler([&services](const std::string& message) {
    return services.MessageBox(message, services::MessageButtons::kYesNo,
                               services::MessageIcon::kNone, "") == services::MessageAnswer::kYes;
  });
}

}  // namespace jx::window
