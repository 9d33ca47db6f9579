/*
 * Finds a private folder for the socket, checks who is at the other end of a connection, and holds
 * a file lock. Both candidate folders, the one from the environment and the one made here, must
 * pass PrivateFolderProblem before UserRuntimeFolder returns them.
 */
#include "window/UserSocket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace jx::window {

std::string PrivateFolderProblem(const std::string& path, uid_t user) {
  if (path.empty() || path.front() != '/') return "not an absolute path";
  struct stat st {};
  // lstat describes a link itself, not its target, so a link to a folder fails the folder test
  // below.
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != user) return "owned by someone else";
  // The mask covers every group and other right: mode 0700 passes, 0750 does not.
  if ((st.st_mode & 077) != 0) return "open to others";
  return {};
}

std::string UserRuntimeFolder() {
  const uid_t user = ::getuid();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && PrivateFolderProblem(runtime, user).empty()) {
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored. For user 1000, "/tmp" leads to "/tmp/juxtaplex-1000".
  std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/juxtaplex-" + std::to_string(user);
  // Made with no rights for others; a folder someone else made first is refused below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateFolderProblem(folder, user).empty() ? folder : std::string();
}

bool PeerIsUser(int fd, uid_t user) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == user;
}

FileLock::FileLock(const std::string& path) {
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started from here;
  // O_NOFOLLOW refuses a link in place of the lock file.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  // A start that holds the lock lets go within seconds; one that hangs is not waited for.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Only a lock held elsewhere or an interrupting signal is worth another try.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    ::usleep(50 * 1000);
  }
  ::close(fd_);
  // Makes Locked() false and keeps the destructor from closing the descriptor twice.
  fd_ = -1;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace jx::window
