/*
 * Reads a picture's size and date, orders paths by them and keeps the facts that queued jobs have
 * read. In PictureFactsLoader, Want queues a job for each path that is new or whose file stamp has
 * changed, the jobs fill read_, and Find looks there; mutex_ guards that map. SortOrder works on a
 * lookup passed to it and puts paths whose size or date is unknown last.
 */
#include "window/model/PictureFacts.h"

#include <ctime>
#include <unordered_set>

#include "platform/picture/ExifDate.h"
#include "platform/picture/Picture.h"
#include "window/model/PictureList.h"

namespace jx::window {

namespace {

// Packs local time into one sortable number: 2024-03-09 14:05:07 becomes 20240309140507. A time
// that cannot be converted gives 0, which SortOrder takes as unknown.
std::int64_t LocalStamp(std::time_t seconds) {
  std::tm parts{};
  if (::localtime_r(&seconds, &parts) == nullptr) return 0;
  return ((((std::int64_t{parts.tm_year} + 1900) * 100 + parts.tm_mon + 1) * 100 + parts.tm_mday) *
              100 +
          parts.tm_hour) *
             10000 +
         parts.tm_min * 100 + parts.tm_sec;
}

}  // namespace

PictureFacts ReadPictureFacts(const std::string& path) {
  PictureFacts facts;
  try {
    const platform::PictureInfo info = platform::ProbePicture(path);
    facts.readable = true;
    facts.width = info.width;
    facts.height = info.height;
  } catch (...) {
    // An unreadable file shows no size; the run names its reason.
  }
  if (const auto date = platform::ExifDateTaken(path)) {
    facts.taken = *date;
  } else if (const auto stamp = preview::StampOf(path)) {
    facts.taken = LocalStamp(static_cast<std::time_t>(stamp->modifiedNs / 1000000000));
  }
  return facts;
}

std::function<bool(const std::string&, const std::string&)> SortOrder(SortKey key,
                                                                      FactsLookup facts) {
  if (key == SortKey::kName) return NameOrderLess;
  // Known before unknown, then by the value.
  auto value = [key, facts](const std::string& path) -> std::optional<std::int64_t> {
    const std::optional<PictureFacts> found = facts(path);
    if (!found) return std::nullopt;
    if (key == SortKey::kDateTaken) {
      return found->taken == 0 ? std::nullopt : std::optional<std::int64_t>(found->taken);
    }
    if (!found->readable) return std::nullopt;
    // Widened before multiplying: 50000 by 50000 is 2,500,000,000, more than a 32-bit int holds.
    return std::int64_t{found->width} * found->height;
  };
  return [value](const std::string& a, const std::string& b) {
    const std::optional<std::int64_t> va = value(a);
    const std::optional<std::int64_t> vb = value(b);
    // Two unknown values give false both ways and so count as equal, which a sort's ordering
    // requires.
    if (!va || !vb) return va.has_value() && !vb.has_value();
    return *va < *vb;
  };
}

PictureFactsLoader::PictureFactsLoader(std::function<void()> arrived, Reader reader)
    : arrived_(std::move(arrived)), reader_(std::move(reader)) {}

PictureFactsLoader::~PictureFactsLoader() = default;

void PictureFactsLoader::Want(const std::vector<std::string>& paths) {
  std::vector<preview::Worker::Job> jobs;
  std::unordered_set<std::string> wanted;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
      if (!wanted.insert(path).second) continue;
      const std::optional<preview::FileStamp> stamp = preview::StampOf(path);
      const auto found = read_.find(path);
      if (found != read_.end() && found->second.stamp == stamp) continue;
      // The stamp was taken before the read, so a file changed in between is stored under its old
      // stamp and read again at the next Want.
      jobs.push_back([this, path, stamp] {
        PictureFacts facts = reader_(path);
        {
          std::lock_guard store(mutex_);
          read_[path] = Entry{stamp, facts};
        }
        // Called after the lock is released, so that the callback can call Find, which takes the
        // same mutex.
        if (arrived_) arrived_();
      });
    }
    std::erase_if(read_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  }
  worker_.Replace(std::move(jobs));
}

// Until a changed file has been read again, its former facts are returned.
std::optional<PictureFacts> PictureFactsLoader::Find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = read_.find(path);
  if (found == read_.end()) return std::nullopt;
  return found->second.facts;
}

}  // namespace jx::window
