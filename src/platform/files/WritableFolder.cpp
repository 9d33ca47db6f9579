/*
 * Tests whether a folder accepts new files by creating one, and replaces a leading tilde with the
 * home folder; the two functions share no state.
 */
#include "platform/files/WritableFolder.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/FolderPath.h"

namespace jx::files {

std::string FolderWriteProblem(const std::string& folder) {
  std::string pattern = WithTrailingSlash(folder.empty() ? "." : folder) + ".juxtaplex-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp overwrites the X's in place, so it needs a writable, null-terminated copy; unlink then
  // finds the real name there.
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(name.data());
  return {};
}

std::string ExpandHome(const std::string& path) {
  // A form such as "~abc/x" fails both tests and comes back unchanged.
  if (path != "~" && path.rfind("~/", 0) != 0) return path;
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else if (const passwd* account = ::getpwuid(::getuid()); account != nullptr) {
    home = account->pw_dir != nullptr ? account->pw_dir : "";
  }
  if (home.empty()) return path;  // no home to stand for: the text stays a relative name
  std::string base = WithoutTrailingSlash(home);
  if (base == "/") base.clear();  // "/" + "/x" would give "//x"
  return base + path.substr(1);
}

}  // namespace jx::files
