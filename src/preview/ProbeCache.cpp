/*
 * Remembers the outcome of reading each file's header, be it the information or the error, under
 * the file's path. Probe answers from the map while the stored stamp matches the file, and
 * otherwise reads and stores anew. One mutex guards the map and the counter, but it isn't held
 * during the read itself.
 */
#include "preview/ProbeCache.h"

#include <sys/stat.h>

namespace jx::preview {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{
      static_cast<std::int64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

ProbeCache::ProbeCache(ProbeFunction probe) : probe_(std::move(probe)) {}

platform::PictureInfo ProbeCache::Probe(const std::string& path) {
  // Taken before the read, so a file that changes meanwhile is stored under its old stamp and read
  // again at the next call.
  const std::optional<FileStamp> stamp = StampOf(path);
  if (stamp) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found != entries_.end() && found->second.stamp == *stamp) {
      if (found->second.error) throw *found->second.error;
      return *found->second.info;
    }
  }
  // Read outside the lock: another thread's probe of another file need not wait for this one.
  Entry entry;
  try {
    {
      std::lock_guard lock(mutex_);
      ++reads_;
    }
    entry.info = probe_(path);
  } catch (...) {
    entry.error = AsRuntimeError(std::current_exception());
  }
  if (stamp) {
    entry.stamp = *stamp;
    std::lock_guard lock(mutex_);
    entries_[path] = entry;
  }
  if (entry.error) throw *entry.error;
  return *entry.info;
}

int ProbeCache::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace jx::preview
