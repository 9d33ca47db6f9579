/*
 * Spreads the indices of one run over kept threads and the calling thread. Run publishes the task
 * under the mutex and bumps the run number, which wakes the workers. Caller and workers then draw
 * indices from one shared counter.
 */
#include "join/drawing/SideBySide.h"

#include <system_error>

namespace jx {

SideBySide::~SideBySide() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  threads_.clear();  // joins them
}

void SideBySide::Run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (threads_.empty() && wanted_ > 0 && count >= 2) {
    try {
      for (int i = 0; i < wanted_; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The threads only share the work: the caller takes what the system gave none of.
    }
    wanted_ = 0;  // started once, or never again tried
  }
  if (threads_.empty() || count < 2) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::unique_lock lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  ++run_;
  started_.notify_all();
  TakeTasks(lock);
  // Every index being taken is not enough: a worker may still be inside its task, which the caller
  // owns.
  finished_.wait(lock, [&] { return next_ == count_ && running_ == 0; });
  task_ = nullptr;
}

void SideBySide::TakeTasks(std::unique_lock<std::mutex>& lock) {
  while (task_ != nullptr && next_ < count_) {
    const std::size_t i = next_++;
    ++running_;
    const auto* task = task_;
    lock.unlock();
    (*task)(i);
    lock.lock();
    if (--running_ == 0 && next_ == count_) finished_.notify_all();
  }
}

void SideBySide::Work() {
  std::unique_lock lock(mutex_);
  unsigned long long seen = 0;
  for (;;) {
    started_.wait(lock, [&] { return stopping_ || run_ != seen; });
    if (stopping_) return;
    // A worker that wakes after the run ended finds task_ null and waits again.
    seen = run_;
    TakeTasks(lock);
  }
}

}  // namespace jx
