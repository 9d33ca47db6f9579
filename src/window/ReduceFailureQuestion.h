#pragma once

#include "platform/services/WindowServices.h"

namespace jx::window {

// Makes the colour code ask the user, in a Yes/No box with the application title, whether to go
// on when an optimal palette cannot be reduced any further; No ends the program.
void AskUserOnReduceFailure(services::WindowServices& services);

}  // namespace jx::window
