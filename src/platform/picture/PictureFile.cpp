#include "platform/picture/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/RuntimeError.h"

namespace jx::platform {

std::string PictureDisplayName(const std::string& path) {
  std::filesystem::path p(path);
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

}  // namespace jx::platform
