#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "preview/ProbeCache.h"
#include "preview/Worker.h"

namespace jx::window {

// What the list shows beside a picture and sorts it by, read from its file.
struct PictureFacts {
  bool readable = false;  // the header was read
  std::int32_t width = 0;
  std::int32_t height = 0;
  // When it was taken as YYYYMMDDhhmmss: its Exif date (see ExifDate.h), else the file's time
  // (local).
  std::int64_t taken = 0;
};

// The facts of a file: its header and date. Blocks on the file; run it off the window's thread.
PictureFacts ReadPictureFacts(const std::string& path);

// What the list can be sorted by.
enum class SortKey { kName, kDateTaken, kSize };
using FactsLookup = std::function<std::optional<PictureFacts>(const std::string&)>;
// The order of a sort: names in natural order; dates oldest first and sizes (pixels) smallest
// first, pictures whose facts are not known after the others.
std::function<bool(const std::string&, const std::string&)> SortOrder(SortKey key,
                                                                      FactsLookup facts);

// Facts read on a worker thread, so the window asking never waits: it asks for the paths it
// holds and shows those read so far. Each is read once for each version of its file.
class PictureFactsLoader {
 public:
  using Reader = std::function<PictureFacts(const std::string&)>;
  // `arrived` runs on the worker thread after each file is read.
  explicit PictureFactsLoader(std::function<void()> arrived, Reader reader = ReadPictureFacts);
  ~PictureFactsLoader();

  // The files wanted now, in the order they should come; facts of others are dropped.
  void Want(const std::vector<std::string>& paths);
  std::optional<PictureFacts> Find(const std::string& path) const;
  void WaitIdle() { worker_.WaitIdle(); }

 private:
  struct Entry {
    std::optional<preview::FileStamp> stamp;
    PictureFacts facts;
  };
  std::function<void()> arrived_;
  Reader reader_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> read_;
  preview::Worker worker_;  // last: its thread ends before the members its jobs use go
};

}  // namespace jx::window
