/*
 * Writes a bitmap file as three byte blocks in order: file header, info record, pixels. Failing to
 * open the file raises an error, while a failed write or close is reported by returning false, so
 * callers must check both.
 */
#include "imaging/BitmapFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"

namespace jx {

namespace {

// Owns a file descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the system reports that data could not be stored.
  bool Close() {
    const int fd = fd_;
    // Cleared first, so the destructor does not close the same descriptor again.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress might never end.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string BitmapErrorSource() {
  return std::string(program_invocation_short_name) + ".cDIBSection256";
}

bool WriteBitmapFile(const std::string& sFileName, const std::string& errorSource,
                     std::span<const std::uint8_t> fileHeader,
                     std::span<const std::uint8_t> infoRecord,
                     std::span<const std::uint8_t> pixels) {
  FileHandle file(::open(sFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    // Saved at once, before later calls can overwrite errno.
    const int code = errno;
    Raise(err::kCustom, cDIBSection::ApiError(code), errorSource);
  }
  const bool complete = WriteAll(file.get(), fileHeader) && WriteAll(file.get(), infoRecord) &&
                        WriteAll(file.get(), pixels);
  // Closing can itself report a failed write, so its result counts too.
  return file.Close() && complete;
}

}  // namespace jx
