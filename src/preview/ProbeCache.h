#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "join/plan/RunPlan.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx::preview {

// What identifies a version of a file: its size and modification time. A file that cannot be
// looked at has none.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::string& path);

// Headers read once for each version of a file, so that a preview following every change of
// the list reads each picture's header once. A header that fails is remembered too, with its
// error. Safe to use from several threads.
class ProbeCache {
 public:
  explicit ProbeCache(ProbeFunction probe);

  // The header of `path`, from the cache while the file keeps its size and modification time;
  // raises what the probe raised. A file that cannot be looked at is probed every time.
  platform::PictureInfo Probe(const std::string& path);

  // Headers actually read so far.
  int Reads() const;

 private:
  struct Entry {
    FileStamp stamp;
    std::optional<platform::PictureInfo> info;
    std::optional<RuntimeError> error;
  };
  ProbeFunction probe_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  int reads_ = 0;
};

}  // namespace jx::preview
