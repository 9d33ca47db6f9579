#include "platform/core/OpenFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace jx::platform {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The open files numbered below `limit`: a new file takes the lowest free number, so only those
// use up the room under the limit.
long OpenBelow(long limit) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc/self/fd"));
  long open = 0;
  if (dir) {
    const int own = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == own) continue;
      if (fd < limit) ++open;
    }
    return open;
  }
  // Without /proc, each number is asked in turn.
  for (long fd = 0; fd < std::min(limit, 1L << 16); ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
  }
  return open;
}

}  // namespace

int SpareFileHandles() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) {
    return INT_MAX;
  }
  const auto cap = static_cast<long>(limit.rlim_cur);
  return static_cast<int>(std::max(0L, cap - OpenBelow(cap)));
}

}  // namespace jx::platform
