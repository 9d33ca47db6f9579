#include "platform/services/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/RuntimeError.h"

namespace jx::services {

SettingsFile::SettingsFile(const std::string& path) : path_(path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    kind_ = Kind::kFile;
  } else {
    kind_ = Kind::kNotAFile;
    ::close(fd_);
    fd_ = -1;
  }
}

SettingsFile::~SettingsFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SettingsFile::OpenedName() const {
  std::string name = "/proc/self/fd/" + std::to_string(fd_);
  // Without /proc the name itself, checked a moment ago, is the best there is.
  return fd_ >= 0 && ::access(name.c_str(), R_OK) == 0 ? name : path_;
}

void RaiseNotASettingsFile(const std::string& path) {
  Raise(75, "Path/File access error (" + path + ": not a regular file)");
}

}  // namespace jx::services
