/*
 * Forms, tests and clears output names, treating paths as plain text and asking the file system
 * only where the answer depends on what exists. A run's name is built from folder, base and
 * extension, then moved to a numbered variant while it or its first part name is occupied. The
 * checks for a free name and for deletion look at a link itself, while those for a folder and for
 * identical files follow it.
 */
#include "join/plan/PathNames.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <filesystem>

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

std::string FormOutputName(const std::string& folderText, const std::string& firstInput,
                           const std::string& format, const std::string& base) {
  std::string extension = format;
  if (extension.empty()) {
    const std::string name = FileNameOf(firstInput);
    // The dot is looked for first because ExtensionOf returns a text without one whole: "photo"
    // would otherwise become its own extension.
    extension = name.find('.') == std::string::npos ? std::string() : ExtensionOf(name);
  }
  // A name ending in a dot, such as "photo.", also arrives here with an empty extension.
  if (extension.empty()) extension = "bmp";
  std::string out = folderText;
  if (out.empty() || out.back() != '/') out += '/';
  return out + base + "." + extension;
}

namespace {

// Anything under the name counts, a dangling link too; only a name that is surely free is not.
bool Taken(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  // Any other error, such as a folder that may not be searched, leaves the answer unknown, so the
  // name counts as taken. ENOTDIR means a parent is not a folder, so nothing can exist below it.
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace

std::string FreeOutputName(const std::string& formed) {
  const auto slash = formed.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : formed.substr(0, slash + 1);
  const std::string file = formed.substr(folder.size());
  const auto dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
  auto takenName = [&](const std::string& base) {
    // For "joined.png" this also tests "joined-1.png", the name a run's first part gets when it
    // splits.
    return Taken(folder + base + extension) || Taken(folder + base + "-1" + extension);
  };
  if (!takenName(stem)) return formed;
  for (int n = 2; n < 100000; ++n) {
    const std::string base = stem + " (" + std::to_string(n) + ")";
    if (!takenName(base)) return folder + base + extension;
  }
  return {};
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
