// Built only while the engine's join request is not part of the build: the button is off.
#include "window/Form1.h"

namespace jx::window {

void Form1::PushButton2_Click() {}

}  // namespace jx::window
