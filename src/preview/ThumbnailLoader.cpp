#include "preview/ThumbnailLoader.h"

#include <unordered_set>

#include "platform/picture/Thumbnail.h"

namespace jx::preview {

std::unique_ptr<platform::Bitmap> FileThumbnails::Make(const std::string& path,
                                                       std::int32_t maxSide) {
  return platform::LoadThumbnail(path, maxSide);
}

ThumbnailLoader::ThumbnailLoader(ThumbnailSource& source, std::int32_t maxSide,
                                 std::function<void()> arrived)
    : source_(source), maxSide_(maxSide), arrived_(std::move(arrived)) {}

ThumbnailLoader::~ThumbnailLoader() = default;

void ThumbnailLoader::Want(const std::vector<std::string>& paths) {
  std::vector<Worker::Job> jobs;
  std::unordered_set<std::string> wanted;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
      if (!wanted.insert(path).second) continue;
      const std::optional<FileStamp> stamp = StampOf(path);
      const auto found = made_.find(path);
      if (found != made_.end() && found->second.stamp == stamp) continue;
      jobs.push_back([this, path, stamp] {
        std::shared_ptr<const platform::Bitmap> picture;
        try {
          picture = source_.Make(path, maxSide_);
        } catch (...) {
          // The preview names the reason from the header probe; the picture shows no thumbnail.
        }
        {
          std::lock_guard store(mutex_);
          made_[path] = Entry{stamp, std::move(picture)};
        }
        if (arrived_) arrived_();
      });
    }
    std::erase_if(made_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  }
  worker_.Replace(std::move(jobs));
}

std::shared_ptr<const platform::Bitmap> ThumbnailLoader::Find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = made_.find(path);
  return found == made_.end() ? nullptr : found->second.picture;
}

}  // namespace jx::preview
