#pragma once
#include <functional>
#include <string>

namespace jx {

// Asked when an optimal-palette build holds more colours than it may and its tree cannot be
// reduced any further (only possible with fewer than 8 palette entries). The answer true (Yes)
// goes on with the next pixel; false (No) ends the whole program at once. The colour code
// does not know the window: the window sets a handler that asks the user; until then, and
// after SetReduceFailureHandler({}), every question is answered Yes.
using ReduceFailureHandler = std::function<bool(const std::string& message)>;

// Replaces the process-wide handler and returns the previous one.
ReduceFailureHandler SetReduceFailureHandler(ReduceFailureHandler handler);

// Asks the handler with `message`; ends the program (exit status 1) when it answers No.
void AskToContinueAfterReduceFailure(const std::string& message);

}  // namespace jx
