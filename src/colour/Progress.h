/*
 * Carries progress from a long colour operation to its observers: the largest position first, then
 * the positions reached, then the time taken, measured by a Stopwatch.
 */
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

namespace jx {

// Receives the progress notifications of long colour operations.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  // In cColourReduceDIB positions are byte offsets in a row: a width of 100 gives lMax 297 and
  // steps of 3. BlackAndWhite runs GrayScale first, so its observers see two rounds.
  virtual void InitProgress(std::int32_t lMax) = 0;
  virtual void Progress(std::int32_t lPosition) = 0;
  virtual void Complete(std::int32_t lTimeMs) = 0;
};

// Raises the three notifications, synchronously, to every attached observer.
class ProgressSource {
 public:
  // Observers are not owned and must be removed before they die. One added twice is notified
  // twice, but a single removal drops both entries.
  void AddObserver(ProgressObserver& observer) { observers_.push_back(&observer); }
  void RemoveObserver(ProgressObserver& observer) { std::erase(observers_, &observer); }

 protected:
  void RaiseInitProgress(std::int32_t lMax) {
    for (auto* o : observers_) o->InitProgress(lMax);
  }
  void RaiseProgress(std::int32_t lPosition) {
    for (auto* o : observers_) o->Progress(lPosition);
  }
  void RaiseComplete(std::int32_t lTimeMs) {
    for (auto* o : observers_) o->Complete(lTimeMs);
  }
  bool HasObservers() const { return !observers_.empty(); }

 private:
  std::vector<ProgressObserver*> observers_;
};

// Milliseconds since construction, for the Complete notification.
class Stopwatch {
 public:
  std::int32_t ElapsedMs() const {
    return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start_)
                                         .count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace jx
