#include "platform/picture/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/RuntimeError.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

std::string PictureDisplayName(const std::string& path) {
  std::filesystem::path p(path);
  // A trailing slash leaves no file name, so "photos/" is shown as "photos".
  if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
  return p.filename().string();
}

// O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused before
// a byte is read.
std::unique_ptr<FileSource> OpenPictureFile(const std::string& path, const std::string& name) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR || e == ENAMETOOLONG || e == ELOOP) {
      RaiseForFile(err::kFileNotFound, name);
    }
    if (e == EACCES || e == EPERM) RaiseForFile(err::kPermissionDenied, name);
    if (e == EMFILE || e == ENFILE) {
      // The picture may be fine: the system's words, never "Invalid picture".
      throw RuntimeError(err::kCustom, "Juxtaplex",
                         std::string(std::strerror(e)) + " (" + name + ")");
    }
    RaiseForFile(err::kInvalidPicture, name);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseForFile(err::kInvalidPicture, name);
  }
  return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

bool FileStartsLikePicture(const std::string& path) {
  // Non-blocking, so that a pipe met on the way never holds the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  std::uint8_t head[kPictureHeadBytes] = {};
  std::size_t got = 0;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    while (got < sizeof head) {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return StartsLikePicture(head, got);
}

}  // namespace jx::platform
