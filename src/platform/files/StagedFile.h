#pragma once
#include <sys/types.h>
#include <cstddef>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/RuntimeError.h"

namespace jx::platform {

// A file written under a temporary name beside its target and renamed over the target only
// once complete, so the target is never half written and an old file stays until its successor
// is whole. The temporary name is a dot name that says what it was for
// (".joined.png.x7Rk2q.part", see StagedNameStart), created with O_EXCL and the permissions a
// new file gets; a staged file never committed is removed when it goes. While it is written the
// file is locked (flock), so a later run can tell a live writer's file from one left behind by
// a writer that was killed (see RemoveAbandonedStagedFiles). Names are looked up in the target's
// folder, opened once, so a folder whose path is near the system's limit takes the temporary
// name as well as the target.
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
  // The system's error of the first write that failed, through the stream or as noted; 0 when
  // none has.
  int WriteError() const { return writeError_; }
  // Notes the system's error of a write made on the descriptor.
  void NoteWriteError(int code) noexcept;
  // A failure of this file with the system's error `code`, naming where it happened: the
  // target's name, or for standard output the temporary folder the file is kept in until whole
  // (standard output itself only when copying out to it failed).
  RuntimeError FailureError(int code) const;

  // Flushes, closes and renames over the target. Raises std::system_error when any of that
  // fails; the temporary file is then removed and the target left as it was.
  void Commit();
  // Removes the temporary file now.
  void Discard() noexcept;

 private:
  void Close(int& code) noexcept;
  static ssize_t WriteOut(void* cookie, const char* data, std::size_t size);
  static int CloseOut(void* cookie);

  std::string target_;
  std::string name_;           // the target's name in its folder
  std::string temporary_;      // the temporary file's path
  std::string temporaryName_;  // and its name in the folder
  int folder_ = -1;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  int streamFd_ = -1;  // the stream's own descriptor
  int writeError_ = 0;
  bool copyOutFailed_ = false;  // standard output refused the copy
};

// The target that stands for standard output: the file goes there whole on Commit.
inline constexpr const char* kStandardOutputTarget = "-";

// The suffix every temporary name ends with.
inline constexpr const char* kStagedSuffix = ".part";

// How every temporary name staged for a target called `name` starts: "." name "."; a random
// tag of six letters and digits and kStagedSuffix follow. When that would pass `nameMax`, the
// longest name the target's folder takes, the name is cut (at the start of a character) so that
// the temporary name is no longer than the target's.
std::string StagedNameStart(const std::string& name, std::size_t nameMax);

// True when `candidate` is a temporary name staged for the target whose names start with
// `start` (see StagedNameStart).
bool IsStagedName(const std::string& candidate, const std::string& start);

// Removes the temporary files staged for any of `targets` (paths) that no writer holds: ones
// left behind by a writer that was killed. A file a live writer holds, any other name and
// anything but a file are left alone. Every error is ignored.
void RemoveAbandonedStagedFiles(const std::vector<std::string>& targets) noexcept;

// A write of `target` that failed with the system's error `code`, in the same words for every
// format: the system's reason and the file's name ("No space left on device (joined.png)").
RuntimeError WriteFailureError(int code, const std::string& target);

// The folder a file for standard output is kept in until it is whole: $TMPDIR, or /tmp.
std::string StandardOutputFolder();

// A failure to make or write the file kept there for standard output, with the system's error
// `code`: "No space left on device (temporary folder /tmp)".
RuntimeError TemporaryFolderError(int code);

// True when the system refused a target for the length of its name or of its path.
bool IsNameTooLong(const std::system_error& failure);

// What a report says of such a target: the system's reason and the file's name,
// "File name too long (joined.png)".
RuntimeError NameTooLongError(const std::system_error& failure, const std::string& target);

}  // namespace jx::platform
