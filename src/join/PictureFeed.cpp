/*
 * Workers claim job indexes under mutex_, decode without it and leave each result in its done_
 * slot, where Take collects it. The single condition variable changed_ signals a finished picture,
 * a moved lookahead window and the stop request alike, hence notify_all. A failed load or stretch
 * travels inside the Picture as an error, so the thread calling Take gets to see it.
 */
#include "join/PictureFeed.h"

#include <new>

namespace jx {

// Rethrowing lets the catch clauses sort the failure by type. The first match wins, so
// std::bad_alloc must stand before std::exception, its base, to keep its own error number.
RuntimeError AsRuntimeError(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RuntimeError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return RuntimeError(err::kOutOfMemory, "Juxtaplex", StandardDescription(err::kOutOfMemory));
  } catch (const std::exception& e) {
    return RuntimeError(err::kInvalidCall, "Juxtaplex", e.what());
  } catch (...) {
    return RuntimeError(err::kInvalidCall, "Juxtaplex", StandardDescription(err::kInvalidCall));
  }
}

PictureFeed::PictureFeed(PictureSource& source, std::vector<Job> jobs, int workers, int lookahead)
    : source_(source),
      jobs_(std::move(jobs)),
      lookahead_(static_cast<std::size_t>(lookahead < 1 ? 1 : lookahead)),
      done_(jobs_.size()) {
  if (jobs_.size() < 2) workers = 0;  // nothing to overlap
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

PictureFeed::~PictureFeed() {
  {
    // Setting the flag under the lock keeps a worker that has just tested its wait condition from
    // missing the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  workers_.clear();  // joins; a decode under way finishes first
}

PictureFeed::Picture PictureFeed::Decode(const Job& job) {
  Picture picture;
  try {
    picture.bitmap = source_.Load(job.path);
    if (!picture.bitmap) Raise(err::kInvalidPicture);
  } catch (...) {
    picture.bitmap.reset();
    picture.loadError = AsRuntimeError(std::current_exception());
    return picture;
  }
  if (job.scaled) {
    try {
      auto scaled = source_.Resample(*picture.bitmap, job.width, job.height);
      if (!scaled) Raise(err::kOutOfMemory);
      picture.bitmap = std::move(scaled);
    } catch (...) {
      picture.bitmap.reset();
      picture.scaleError = AsRuntimeError(std::current_exception());
    }
  }
  return picture;
}

void PictureFeed::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // With a lookahead of 2 and nothing taken, jobs 0 and 1 may start; job 2 waits until Take(0)
    // raises taken_ to 1. Taking jobs out of order could therefore wait for one that cannot start.
    changed_.wait(
        lock, [&] { return stopping_ || (next_ < jobs_.size() && next_ < taken_ + lookahead_); });
    if (stopping_) return;
    const std::size_t index = next_++;
    lock.unlock();
    Picture picture = Decode(jobs_[index]);
    lock.lock();
    done_[index] = std::move(picture);
    changed_.notify_all();
  }
}

PictureFeed::Picture PictureFeed::Take(std::size_t index) {
  if (workers_.empty()) {
    taken_ = index + 1;
    return Decode(jobs_[index]);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_[index].has_value(); });
  Picture picture = std::move(*done_[index]);
  done_[index].reset();
  taken_ = index + 1;
  changed_.notify_all();
  return picture;
}

}  // namespace jx
