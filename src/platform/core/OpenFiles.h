#pragma once

namespace jx::platform {

// How many more files this process may open now: the room its open-file limit (ulimit -n)
// leaves beside the files open already. A very large number when there is no limit.
int SpareFileHandles();

}  // namespace jx::platform
