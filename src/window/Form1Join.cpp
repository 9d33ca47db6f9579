// "Start Joining": the engine's request, run with this window as its host.
#include "join/StartJoining.h"
#include "window/Form1.h"

namespace jx::window {

void Form1::PushButton2_Click() {
  StartJoining(*this);
}

}  // namespace jx::window
