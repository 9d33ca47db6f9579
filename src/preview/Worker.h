#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace jx::preview {

// One thread that runs jobs in order. Jobs not yet started can be replaced by newer ones, so a
// worker following a changing list only does the latest work. Destroying it drops the jobs not
// started and waits for the one running.
class Worker {
 public:
  using Job = std::function<void()>;
  Worker();
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Drops every job not yet started and queues these.
  void Replace(std::vector<Job> jobs);
  // Waits until no job is queued or running (for tests and for an orderly end).
  void WaitIdle();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after the state above exists
};

}  // namespace jx::preview
