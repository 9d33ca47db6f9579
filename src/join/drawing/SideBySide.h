#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace jx {

// A few threads kept for a part, on which the pictures of one band read their rows side by
// side: each reads into its own place, so the order they run in changes nothing drawn.
class SideBySide {
 public:
  // `threads` beside the caller's own, started by the first Run with two tasks or more; with
  // none, Run does everything on the caller's thread.
  explicit SideBySide(int threads) : wanted_(threads) {}
  ~SideBySide();  // stops and joins the threads
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;

  // Runs task(i) for every i below `count`, on the threads and the caller's; returns once every
  // one has. A task must not throw.
  void Run(std::size_t count, const std::function<void(std::size_t)>& task);

 private:
  void Work();
  // Takes tasks of the current run until none is left; the lock is held on entry and exit.
  void TakeTasks(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable finished_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;     // the next task to take
  std::size_t running_ = 0;  // tasks taken and not yet done
  unsigned long long run_ = 0;
  bool stopping_ = false;
  int wanted_;
  std::vector<std::jthread> threads_;
};

}  // namespace jx
