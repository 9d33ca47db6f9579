#pragma once

namespace jx::platform {

// The cores this process may run on: the processors its affinity allows (taskset, a container's
// share), which may be fewer than the machine has; at least one.
int UsableCores();

}  // namespace jx::platform
