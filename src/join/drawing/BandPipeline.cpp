/*
 * Moves a fixed set of bands round between the thread that draws and one that writes. Acquire
 * takes a free band, Submit queues it, and Work writes it and frees it again. One mutex guards the
 * lists and flags, and one condition variable wakes whichever side waits. Each Acquire needs its
 * own Submit before the next, because only one band is remembered as being drawn; Finish comes
 * after the last Submit.
 */
#include "join/drawing/BandPipeline.h"

namespace jx {

BandPipeline::BandPipeline(PartWriter& writer, std::int32_t width, std::int32_t bandRows, int bands,
                           int bytesPerPixel)
    : writer_(writer) {
  for (int i = 0; i < bands; ++i) {
    pool_.push_back(std::make_unique<Band>(width, bandRows, bytesPerPixel));
    free_.push_back(pool_.back().get());
  }
  // Started only once the pool is filled, since Work uses these members from its own thread.
  worker_ = std::jthread([this] { Work(); });
}

BandPipeline::~BandPipeline() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    abandoned_ = true;
    // With the queue emptied, Work has at most the band in hand to end, and `abandoned_` keeps it
    // from calling the writer's Finish.
    queued_.clear();
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

Band& BandPipeline::Acquire() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty(); });
  drawing_ = free_.back();
  free_.pop_back();
  return *drawing_;
}

void BandPipeline::Submit() {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(drawing_);
    drawing_ = nullptr;
  }
  changed_.notify_all();
}

std::optional<PartWriteFailure> BandPipeline::Finish() {
  std::unique_lock lock(mutex_);
  finishing_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_; });
  return failure_;
}

bool BandPipeline::Failed() const {
  std::lock_guard lock(mutex_);
  return failure_.has_value();
}

void BandPipeline::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queued_.empty() || finishing_; });
    if (queued_.empty()) break;  // finishing, and everything written
    Band* band = queued_.front();
    queued_.pop_front();
    const bool skip = failure_.has_value() || abandoned_;
    // The write runs unlocked, so the other thread can acquire and submit bands meanwhile.
    lock.unlock();
    std::optional<PartWriteFailure> failed;
    if (!skip) {
      try {
        writer_.Write(*band);
      } catch (const PartWriteFailure& f) {
        failed = f;
      } catch (...) {
        failed = PartWriteFailure{WriteStage::kEncode, AsRuntimeError(std::current_exception())};
      }
    }
    lock.lock();
    if (failed && !failure_) failure_ = failed;
    // A skipped band is freed too; otherwise Acquire could wait forever after a failure.
    free_.push_back(band);
    changed_.notify_all();
  }
  if (!failure_ && !abandoned_) {
    lock.unlock();
    std::optional<PartWriteFailure> failed;
    try {
      writer_.Finish();
    } catch (const PartWriteFailure& f) {
      failed = f;
    } catch (...) {
      failed = PartWriteFailure{WriteStage::kEncode, AsRuntimeError(std::current_exception())};
    }
    lock.lock();
    if (failed) failure_ = failed;
  }
  done_ = true;
  changed_.notify_all();
}

}  // namespace jx
