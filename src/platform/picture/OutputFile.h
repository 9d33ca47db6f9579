#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files/StagedFile.h"

namespace jx::platform {

// A file being written by an encoder, staged beside its target (see StagedFile). Creating it
// raises the encoder failure 7 when the file cannot be made (NameTooLongError for a name or path
// too long for the system); Commit flushes it and puts it in place (raising 7 when that fails);
// a file never committed is removed, so a failed write leaves no half-written picture and the
// old target untouched.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Stream() const { return stream_; }
  void Commit();

 private:
  std::unique_ptr<StagedFile> file_;
  std::FILE* stream_ = nullptr;
};

}  // namespace jx::platform
