#pragma once
#include <cstdio>
#include <string>

namespace jx::platform {

// A file being written by an encoder. Creating it raises the encoder failure 7 when the file
// cannot be made; Commit flushes and closes it (raising 7 when that fails); a file never
// committed is closed and removed, so a failed write leaves no half-written picture.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Stream() const { return file_; }
  void Commit();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace jx::platform
