#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace jx::platform {

// What the codec libraries say while a picture is decoded on this thread, kept for the
// picture's reason instead of reaching the terminal. A log made on a thread is that thread's
// until it is destroyed; messages said while no log is current are dropped. dav1d (through
// libheif) speaks through its logger, which every decoder it opens is given, and its checks of
// the data it is handed are made here before they could print.
class CodecLog {
 public:
  CodecLog();
  ~CodecLog();
  CodecLog(const CodecLog&) = delete;
  CodecLog& operator=(const CodecLog&) = delete;

  // This thread's log, or null.
  static CodecLog* Current();

  // Adds one message (the codec's own words, its line end dropped); any thread may add.
  void Add(const std::string& library, std::string text);
  // The messages in order, each after its library's name, joined by "; "; empty when none.
  std::string Text() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  CodecLog* previous_;
};

}  // namespace jx::platform
