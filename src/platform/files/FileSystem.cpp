/*
 * Answers questions about folders and paths through POSIX calls. ListFolder raises on failure,
 * with errno mapped to a runtime error, while Status and OpensAsFile report failure in their
 * return value. RealFileSystem keeps no state between calls, so one shared instance serves all
 * callers.
 */
#include "platform/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/core/RuntimeError.h"
#include "platform/files/NaturalOrder.h"

namespace jx::files {

namespace {

constexpr int kPathFileAccessError = 75;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

[[noreturn]] void RaiseForErrno(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
      Raise(err::kPermissionDenied);
    case ENOENT:
    case ENOTDIR:
      Raise(err::kPathNotFound);
    default:
      Raise(kPathFileAccessError, "Path/File access error");
  }
}

}  // namespace

std::vector<std::string> RealFileSystem::ListFolder(const std::string& folder) {
  // The owning pointer closes the folder on every way out, including an error raised halfway
  // through the listing.
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) RaiseForErrno(errno);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) RaiseForErrno(errno);
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

std::optional<FileStatus> RealFileSystem::Status(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat own {};
  // lstat looks at the link itself, so a dangling link is still found. Any failure here, not just
  // a missing path, gives nothing.
  if (lstat(path.c_str(), &own) != 0) return std::nullopt;
  FileStatus status;
  status.isLink = S_ISLNK(own.st_mode);
  struct stat target = own;
  // For a link, stat replaces the copied data with the target's, so kind, write bit and identity
  // below describe what the link leads to. When that fails, the write bit stays false and device
  // and inode stay 0.
  if (status.isLink && stat(path.c_str(), &target) != 0) {
    // A dangling link: it exists, but leads nowhere.
    status.kind = FileKind::kOther;
    return status;
  }
  if (S_ISREG(target.st_mode)) {
    status.kind = FileKind::kRegular;
  } else if (S_ISDIR(target.st_mode)) {
    status.kind = FileKind::kDirectory;
  } else {
    status.kind = FileKind::kOther;
  }
  status.ownerWritable = (target.st_mode & S_IWUSR) != 0;
  status.device = static_cast<std::uint64_t>(target.st_dev);
  status.inode = static_cast<std::uint64_t>(target.st_ino);
  return status;
}

bool RealFileSystem::OpensAsFile(const std::string& path) {
  if (path.empty()) return false;
  // O_PATH asks for no access rights, so a file the user may not read still counts, and
  // nothing is opened that could block (a FIFO or a device).
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The check is made on the open descriptor, so it describes the very file that was opened, links
  // followed.
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular;
}

FileSystem& TheRealFileSystem() {
  static RealFileSystem fs;
  return fs;
}

}  // namespace jx::files
