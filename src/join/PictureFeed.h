#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "join/PictureSource.h"
#include "platform/core/RuntimeError.h"
#include "platform/surface/Bitmap.h"

namespace jx {

// Decodes the pictures of a run in list order, ahead of the thread that draws them, on worker
// threads. At most `lookahead` pictures wait decoded at any time, so memory stays bounded.
class PictureFeed {
 public:
  struct Job {
    std::string path;
    bool scaled = false;  // stretch to width x height after decoding
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  struct Picture {
    std::unique_ptr<platform::Bitmap> bitmap;  // nullptr when decoding or stretching failed
    std::optional<RuntimeError> loadError;     // the decode failed
    std::optional<RuntimeError> scaleError;    // the stretch failed
  };

  // workers 0 decodes on the caller's thread, inside Take.
  PictureFeed(PictureSource& source, std::vector<Job> jobs, int workers, int lookahead);
  ~PictureFeed();
  PictureFeed(const PictureFeed&) = delete;
  PictureFeed& operator=(const PictureFeed&) = delete;

  // The picture of job `index`; jobs are taken in order, each once.
  Picture Take(std::size_t index);

 private:
  Picture Decode(const Job& job);
  void Work();

  PictureSource& source_;
  std::vector<Job> jobs_;
  std::size_t lookahead_;
  std::vector<std::optional<Picture>> done_;
  std::size_t next_ = 0;   // next job a worker starts
  std::size_t taken_ = 0;  // jobs handed out by Take
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::jthread> workers_;
};

// The error a failure raised as a run-time error, whatever its kind.
RuntimeError AsRuntimeError(std::exception_ptr failure);

}  // namespace jx
