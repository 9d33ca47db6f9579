#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace jx::test {

// Frees readers stuck opening the FIFO at `path` after a few seconds, so that a test of code
// that would wait for ever fails instead of hanging. Fired() says whether it had to.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path)
      : path_(std::move(path)), thread_([this] {
          std::unique_lock lock(mutex_);
          if (done_.wait_for(lock, std::chrono::seconds(5), [this] { return over_; })) return;
          fired_ = true;
          // Each open of it waits again: freed until the watch ends.
          do {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
          } while (!done_.wait_for(lock, std::chrono::milliseconds(20), [this] { return over_; }));
        }) {}
  ~FifoWatch() { Stop(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  // Ends the watch; true when the reader had to be freed.
  bool Fired() {
    Stop();
    return fired_;
  }

 private:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::string path_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace jx::test
