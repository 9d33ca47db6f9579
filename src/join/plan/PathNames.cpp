#include "join/plan/PathNames.h"

#include <sys/stat.h>
#include <unistd.h>

namespace jx {

bool FolderExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode);
}

std::string ExtensionOf(const std::string& text) {
  const auto dot = text.rfind('.');
  if (dot == std::string::npos) return text;
  return text.substr(dot + 1);
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void DeleteQuietly(const std::string& path) {
  if (path.empty()) return;
  // Only a file, or a symbolic link itself (unlink never follows one): a device, pipe, socket
  // or folder under the name stays.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return;
  (void)::unlink(path.c_str());
}

}  // namespace jx
