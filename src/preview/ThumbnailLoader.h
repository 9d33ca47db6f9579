#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/surface/Bitmap.h"
#include "preview/ProbeCache.h"
#include "preview/Worker.h"

namespace jx::preview {

// Where thumbnails come from: the picture files, or a fake in tests.
class ThumbnailSource {
 public:
  virtual ~ThumbnailSource() = default;
  // An upright copy of the picture, its longer side at most maxSide. Raises for a picture that
  // cannot be read.
  virtual std::unique_ptr<platform::Bitmap> Make(const std::string& path, std::int32_t maxSide) = 0;
};

// The files, by the codecs' reduced decoding (see platform::LoadThumbnail). A picture damaged
// partway gives the rows before the damage, a shorter thumbnail, as a join keeps those rows.
class FileThumbnails final : public ThumbnailSource {
 public:
  std::unique_ptr<platform::Bitmap> Make(const std::string& path, std::int32_t maxSide) override;
};

// Thumbnails made on a worker thread, so the window asking for them never waits: it asks for
// the paths it shows and draws those made so far. Each is made once for each version of its
// file (size and modification time).
class ThumbnailLoader {
 public:
  // `arrived` runs on the worker thread after each thumbnail is made (or fails).
  ThumbnailLoader(ThumbnailSource& source, std::int32_t maxSide, std::function<void()> arrived);
  ~ThumbnailLoader();

  // The thumbnails wanted now, in the order they should come. Wishes not yet started are
  // dropped, and so are thumbnails of paths no longer wanted. With `inSrgb` each picture's
  // colours are converted from its profile into sRGB, as a screen shows them; without, its
  // numbers are shown as stored.
  void Want(const std::vector<std::string>& paths, bool inSrgb = true);
  // The thumbnail of `path` when made, else null (not yet, or it failed).
  std::shared_ptr<const platform::Bitmap> Find(const std::string& path) const;
  // The longest side a thumbnail has.
  std::int32_t MaxSide() const { return maxSide_; }
  // Waits until every wish is made.
  void WaitIdle() { worker_.WaitIdle(); }

 private:
  struct Entry {
    std::optional<FileStamp> stamp;
    bool inSrgb = true;
    std::shared_ptr<const platform::Bitmap> picture;
  };
  ThumbnailSource& source_;
  std::int32_t maxSide_;
  std::function<void()> arrived_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> made_;
  Worker worker_;  // last: its thread ends before the members its jobs use go
};

}  // namespace jx::preview
