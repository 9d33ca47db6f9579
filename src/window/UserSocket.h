#pragma once
#include <sys/types.h>

#include <string>

namespace jx::window {

// The checks that keep the one-window socket the user's own.

// Why `path` is no folder that only `user` may enter ("" when it is): it must be a real folder
// (not a link), owned by `user`, with no rights for the group or others.
std::string PrivateFolderProblem(const std::string& path, uid_t user);

// The folder for the user's socket: $XDG_RUNTIME_DIR when it is private, otherwise a folder
// of the user's own in the temporary folder (made when missing). "" when neither is safe.
std::string UserRuntimeFolder();

// Whether the process at the other end of the connected local socket `fd` runs as `user`.
bool PeerIsUser(int fd, uid_t user);

// An exclusive lock on a file, held while the object lives; it orders two starts that race for
// the socket. Locked() is false when the file could not be opened, or stayed locked by another
// process for ten seconds.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace jx::window
