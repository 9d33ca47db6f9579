#include "join/drawing/BandPipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "colour/profiles/ColourConversion.h"

namespace jx {

namespace {

// Pixels in a piece of conversion: small enough that the threads share a band's work evenly,
// large enough that taking one costs nothing next to converting it.
constexpr std::int64_t kPiecePixels = 32 * 1024;
}  // namespace

BandPipeline::BandPipeline(PartWriter& writer, std::int32_t width, std::int32_t bandRows, int bands,
                           int bytesPerPixel, bool converting, const ThreadShares& shares)
    : writer_(writer), converting_(converting) {
  // Written where drawn, a band is free again once submitted: one is enough.
  if (!shares.writingThread) bands = 1;
  for (int i = 0; i < bands; ++i) {
    pool_.push_back(std::make_unique<Band>(width, bandRows, bytesPerPixel));
    free_.push_back(pool_.back().get());
  }
  if (!shares.writingThread) return;
  worker_ = std::jthread([this] { Work(); });
  if (converting) {
    try {
      for (int i = 0; i < shares.converting; ++i) helpers_.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
      // Helpers only share the work: the part goes on with those the system gave.
    }
  }
}

BandPipeline::~BandPipeline() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    abandoned_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  helpers_.clear();  // joins them; they end once the part is given up
}

Band& BandPipeline::Acquire() {
  std::unique_lock lock(mutex_);
  // While every band is taken, help convert the queued ones.
  while (free_.empty()) {
    if (!HelpConvert(lock)) changed_.wait(lock);
  }
  drawing_ = free_.back();
  free_.pop_back();
  return *drawing_;
}

void BandPipeline::Submit() {
  {
    std::unique_lock lock(mutex_);
    if (converting_) drawing_->SplitConversions(kPiecePixels);
    Band* band = std::exchange(drawing_, nullptr);
    if (!worker_.joinable()) {
      WriteBand(band, lock);
      return;
    }
    queued_.push_back(band);
  }
  changed_.notify_all();
}

std::optional<PartWriteFailure> BandPipeline::Finish() {
  std::unique_lock lock(mutex_);
  finishing_ = true;
  if (!worker_.joinable()) {
    if (!done_) FinishWriter(lock);
    return failure_;
  }
  changed_.notify_all();
  while (!done_) {
    if (!HelpConvert(lock)) changed_.wait(lock);
  }
  return failure_;
}

bool BandPipeline::HelpConvert(std::unique_lock<std::mutex>& lock) {
  // The queue may change while a piece is converted: one piece a call. The band being written
  // first, as the writer waits for it.
  if (writing_ != nullptr && ConvertPiece(*writing_, lock)) return true;
  for (Band* band : queued_) {
    if (ConvertPiece(*band, lock)) return true;
  }
  return false;
}

bool BandPipeline::Failed() const {
  std::lock_guard lock(mutex_);
  return failure_.has_value();
}

bool BandPipeline::ConvertPiece(Band& band, std::unique_lock<std::mutex>& lock) {
  if (band.conversionsTaken_ >= band.conversions_.size() || failure_ || abandoned_) return false;
  const BandConversion& c = band.conversions_[band.conversionsTaken_++];
  lock.unlock();
  const int pixelBytes = band.PixelBytes();
  for (std::int32_t i = 0; i < c.rows; ++i) {
    c.conversion->ConvertRow(band.Row(c.row + i) + static_cast<std::size_t>(c.x) * pixelBytes,
                             c.width, pixelBytes);
  }
  lock.lock();
  ++band.conversionsDone_;
  changed_.notify_all();
  return true;
}

void BandPipeline::Help() {
  std::unique_lock lock(mutex_);
  while (!done_ && !abandoned_) {
    if (!HelpConvert(lock)) changed_.wait(lock);
  }
}

void BandPipeline::WriteBand(Band* band, std::unique_lock<std::mutex>& lock) {
  writing_ = band;
  // What is left of its conversion, then the pieces other threads still work on.
  while (ConvertPiece(*band, lock)) {
  }
  changed_.wait(lock,
                [&] { return band->conversionsDone_ == band->conversionsTaken_ || abandoned_; });
  writing_ = nullptr;
  const bool skip = failure_.has_value() || abandoned_;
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
  free_.push_back(band);
  changed_.notify_all();
}

void BandPipeline::FinishWriter(std::unique_lock<std::mutex>& lock) {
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

void BandPipeline::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queued_.empty() || finishing_; });
    if (queued_.empty()) break;  // finishing, and everything written
    Band* band = queued_.front();
    queued_.pop_front();
    WriteBand(band, lock);
  }
  FinishWriter(lock);
}

}  // namespace jx
