/*
 * Makes thumbnails on a worker thread and keeps them by path. Want compares the wished paths with
 * the store, queues a job for each one missing or outdated and drops the rest; each job stores its
 * result and then calls `arrived_`, after which Find can hand it out. The mutex guards the store,
 * which both threads use.
 */
#include "preview/ThumbnailLoader.h"

#include <unordered_set>

#include "join/plan/ColourPlan.h"
#include "platform/picture/Picture.h"
#include "platform/picture/Thumbnail.h"

namespace jx::preview {

namespace {

// The picture's colours converted from what its file says they are into sRGB. A file the probe
// cannot read (or a CMYK picture, whose inks are gone by now) is left as it is.
void ConvertIntoSrgb(platform::Bitmap& picture, const std::string& path) {
  platform::PictureInfo info;
  try {
    info = platform::ProbePicture(path);
  } catch (...) {
    return;
  }
  // Planned for this one picture alone, so the front item is its own.
  const ColourPlan plan = PlanColours({&info.colour}, ColourSpaceChoice::kSrgb, 0);
  const auto& conversion = plan.items.front().rows;
  const int bytes = picture.BitCount() / 8;
  if (!conversion || (bytes != 3 && bytes != 4)) return;
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    conversion->ConvertRow(picture.TopRow(y), picture.Width(), bytes);
  }
}

}  // namespace

std::unique_ptr<platform::Bitmap> FileThumbnails::Make(const std::string& path,
                                                       std::int32_t maxSide) {
  return platform::LoadThumbnail(path, maxSide, true);
}

ThumbnailLoader::ThumbnailLoader(ThumbnailSource& source, std::int32_t maxSide,
                                 std::function<void()> arrived)
    : source_(source), maxSide_(maxSide), arrived_(std::move(arrived)) {}

ThumbnailLoader::~ThumbnailLoader() = default;

void ThumbnailLoader::Want(const std::vector<std::string>& paths, bool inSrgb) {
  std::vector<Worker::Job> jobs;
  std::unordered_set<std::string> wanted;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
      if (!wanted.insert(path).second) continue;
      const std::optional<FileStamp> stamp = StampOf(path);
      const auto found = made_.find(path);
      // Failures are stored too, with a null picture, so a broken file is not retried until its
      // stamp or the colour choice changes.
      if (found != made_.end() && found->second.stamp == stamp && found->second.inSrgb == inSrgb) {
        continue;
      }
      // The stamp was taken before the file is read, so a file changed in between no longer
      // matches at the next Want and is made again.
      jobs.push_back([this, path, stamp, inSrgb] {
        std::shared_ptr<const platform::Bitmap> picture;
        try {
          auto made = source_.Make(path, maxSide_);
          if (made && inSrgb) ConvertIntoSrgb(*made, path);
          picture = std::move(made);
        } catch (...) {
          // The preview names the reason from the header probe; the picture shows no thumbnail.
        }
        {
          std::lock_guard store(mutex_);
          made_[path] = Entry{stamp, inSrgb, std::move(picture)};
        }
        // Called with the mutex released, so the callback may call Find.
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
  // Shared ownership keeps the bitmap alive for the caller even if a later Want erases the entry.
  return found == made_.end() ? nullptr : found->second.picture;
}

}  // namespace jx::preview
