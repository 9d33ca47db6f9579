#pragma once
#include <cstdio>
#include <string>
#include <system_error>

namespace jx::platform {

// A file written under a temporary name beside its target and renamed over the target only
// once complete, so the target is never half written and an old file stays until its successor
// is whole. The temporary name is a dot name that says what it was for
// (".joined.png.x7Rk2q.part"), created with O_EXCL and the permissions a new file gets; a
// staged file never committed is removed when it goes.
class StagedFile {
 public:
  // Raises std::system_error with the system's error when the file cannot be made.
  explicit StagedFile(const std::string& target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }
  int Descriptor() const { return fd_; }
  // A buffered stream on the descriptor, made on first use; the file owns it.
  std::FILE* Stream();

  // Flushes, closes and renames over the target. Raises std::system_error when any of that
  // fails; the temporary file is then removed and the target left as it was.
  void Commit();
  // Removes the temporary file now.
  void Discard() noexcept;

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
};

// The suffix every temporary name ends with.
inline constexpr const char* kStagedSuffix = ".part";

}  // namespace jx::platform
