#include "platform/files/StagedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace jx::platform {

namespace {

constexpr std::size_t kTagLength = 6;
constexpr std::size_t kSuffixLength = 5;  // ".part"

[[noreturn]] void RaiseSystemError(int code) {
  throw std::system_error(code, std::generic_category());
}

bool IsTagCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string RandomTag() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::string tag(kTagLength, 'x');
  for (char& c : tag) c = kLetters[engine() % (sizeof kLetters - 1)];
  return tag;
}

// A target path cut into its folder (as it can be opened: "." for none) and its name.
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName Split(const std::string& target) {
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return {".", target};
  return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// The longest name the folder takes.
std::size_t NameMax(int folder) {
  const long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

// Owns a descriptor.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Only a file (or a link) is ever replaced: a device, pipe or socket under the target's name is
// refused, so a run as root can never swap a device node for a picture.
int RefuseSpecialTarget(int folder, const std::string& name) {
  if (name.empty()) return EISDIR;
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
}

// True when `name` in the folder is still the file open as `fd`.
bool StillNamed(int folder, const std::string& name, int fd) {
  struct stat named {
  }, open{};
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Removes `name` in the folder when it is a file no one holds locked. The lock is held while
// the name is checked and removed, so a writer starting on it meanwhile is refused its lock and
// starts afresh on another name.
void RemoveIfAbandoned(int folder, const std::string& name) {
  // Only a file is ever opened: a device under such a name is not even touched.
  struct stat named {};
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode)) {
    return;
  }
  const OwnedFd file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // a live writer's, or no locks here
  if (StillNamed(folder, name, file.get())) (void)::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

std::string StagedNameStart(const std::string& name, std::size_t nameMax) {
  constexpr std::size_t kAround = 2 + kTagLength + kSuffixLength;  // the dots, tag and suffix
  std::size_t keep = name.size();
  if (name.size() + kAround > nameMax) {
    const std::size_t room = std::min(name.size(), nameMax);
    keep = room > kAround + 1 ? room - kAround : 1;
    // Never half a character: back to the start of the one the cut falls in.
    while (keep > 1 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
      --keep;
    }
  }
  return "." + name.substr(0, keep) + ".";
}

namespace {

// Copies the whole of `file` to standard output; the system's error, or 0. `outFailed` tells
// whether standard output refused it (rather than the file's reading).
int CopyToStandardOutput(int file, bool& outFailed) {
  outFailed = false;
  if (::lseek(file, 0, SEEK_SET) != 0) return errno;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(file, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        outFailed = true;
        return w < 0 ? errno : EIO;
      }
      done += w;
    }
  }
}

}  // namespace

bool IsStagedName(const std::string& candidate, const std::string& start) {
  if (candidate.size() != start.size() + kTagLength + kSuffixLength) return false;
  if (candidate.compare(0, start.size(), start) != 0) return false;
  if (!candidate.ends_with(kStagedSuffix)) return false;
  return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(start.size()),
                     candidate.begin() + static_cast<std::ptrdiff_t>(start.size() + kTagLength),
                     IsTagCharacter);
}

StagedFile::StagedFile(const std::string& target) : target_(target) {
  if (target == kStandardOutputTarget) {
    // Kept in a nameless file until whole, then copied out: standard output gets the whole
    // file or nothing, and writers that write in place (a bitmap's bands) work on a pipe too.
    std::string pattern = StandardOutputFolder() + "/.juxtaplex-output.XXXXXX";
    const int file = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (file < 0) RaiseSystemError(errno);
    ::unlink(pattern.c_str());
    fd_ = file;
    return;
  }
  // A path the system cannot take is refused as it would refuse it, before anything is made.
  if (target.size() >= PATH_MAX) RaiseSystemError(ENAMETOOLONG);
  FolderAndName parts = Split(target);
  name_ = std::move(parts.name);
  OwnedFd folder(::open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) RaiseSystemError(errno);
  const std::size_t nameMax = NameMax(folder.get());
  if (name_.size() > nameMax) RaiseSystemError(ENAMETOOLONG);
  if (const int refused = RefuseSpecialTarget(folder.get(), name_)) RaiseSystemError(refused);
  const std::string start = StagedNameStart(name_, nameMax);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = start + RandomTag() + kStagedSuffix;
    OwnedFd file(::openat(folder.get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file.get() < 0) {
      if (errno == EEXIST) continue;
      RaiseSystemError(errno);
    }
    // Locked for as long as it is written. A run clearing abandoned files may have taken the
    // new file for one between its making and the lock: then start afresh on another name.
    // Without locks (a file system that has none) nothing is ever cleared, so it is kept.
    const int locked = ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (locked == EWOULDBLOCK || !StillNamed(folder.get(), name, file.get())) continue;
    temporary_ = (target.find('/') == std::string::npos ? std::string() : parts.folder) + name;
    temporaryName_ = std::move(name);
    folder_ = folder.Release();
    fd_ = file.Release();
    return;
  }
  RaiseSystemError(EEXIST);
}

StagedFile::~StagedFile() {
  Discard();
  if (folder_ >= 0) ::close(folder_);
}

std::FILE* StagedFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0) {
    // The stream takes a descriptor of its own; the file's keeps the lock until it is put in
    // place or removed. Its writes go through WriteOut, which keeps the system's reason when
    // one fails.
    streamFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (streamFd_ < 0) RaiseSystemError(errno);
    cookie_io_functions_t io{};
    io.write = &StagedFile::WriteOut;
    io.close = &StagedFile::CloseOut;
    stream_ = ::fopencookie(this, "wb", io);
    if (stream_ == nullptr) {
      const int code = errno;
      ::close(streamFd_);
      streamFd_ = -1;
      RaiseSystemError(code);
    }
    std::setvbuf(stream_, nullptr, _IOFBF, 256 * 1024);
  }
  return stream_;
}

ssize_t StagedFile::WriteOut(void* cookie, const char* data, std::size_t size) {
  auto* self = static_cast<StagedFile*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(self->streamFd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (self->writeError_ == 0) self->writeError_ = n < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int StagedFile::CloseOut(void* cookie) {
  auto* self = static_cast<StagedFile*>(cookie);
  const int closed = ::close(self->streamFd_);
  self->streamFd_ = -1;
  return closed;
}

void StagedFile::NoteWriteError(int code) noexcept {
  if (writeError_ == 0) writeError_ = code != 0 ? code : EIO;
}

void StagedFile::Close(int& code) noexcept {
  if (stream_ != nullptr) {
    if ((std::fflush(stream_) != 0 || std::ferror(stream_) != 0) && code == 0) {
      code = writeError_ != 0 ? writeError_ : errno != 0 ? errno : EIO;
    }
    if (std::fclose(stream_) != 0 && code == 0) code = errno != 0 ? errno : EIO;
    stream_ = nullptr;
  } else if (fd_ >= 0) {
    // Closing a second descriptor tells what closing the file would (a network file system
    // stores its data then) while the file's own keeps the lock.
    const int other = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (other < 0 || ::close(other) != 0) {
      if (code == 0) code = errno != 0 ? errno : EIO;
    }
  }
}

void StagedFile::Commit() {
  int code = 0;
  Close(code);
  if (target_ == kStandardOutputTarget) {
    if (code == 0) code = CopyToStandardOutput(fd_, copyOutFailed_);
    ::close(fd_);
    fd_ = -1;
    if (code != 0) RaiseSystemError(code);
    return;
  }
  // The data is flushed; the descriptor keeps the lock until the file has its name.
  if (code == 0) code = RefuseSpecialTarget(folder_, name_);
  if (code == 0 && ::renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0) {
    code = errno;
  }
  if (code != 0) {
    Discard();
    RaiseSystemError(code);
  }
  temporaryName_.clear();
  temporary_.clear();
  // Closing the other descriptor already told what the file system had to say.
  ::close(fd_);
  fd_ = -1;
}

void StagedFile::Discard() noexcept {
  int ignored = 0;
  Close(ignored);
  // Removed while still locked, so no one else takes it for abandoned meanwhile.
  if (!temporaryName_.empty()) {
    ::unlinkat(folder_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
    temporary_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void RemoveAbandonedStagedFiles(const std::vector<std::string>& targets) noexcept {
  try {
    std::map<std::string, std::set<std::string>> byFolder;
    for (const std::string& target : targets) {
      FolderAndName parts = Split(target);
      if (!parts.name.empty()) byFolder[parts.folder].insert(std::move(parts.name));
    }
    for (const auto& [folderPath, names] : byFolder) {
      const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) continue;
      const std::size_t nameMax = NameMax(folder);
      std::vector<std::string> starts;
      for (const std::string& name : names) starts.push_back(StagedNameStart(name, nameMax));
      // The listing takes a descriptor of its own, so `folder` stays for the removals.
      const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
      DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
      if (dir == nullptr) {
        if (listed >= 0) ::close(listed);
        ::close(folder);
        continue;
      }
      std::vector<std::string> found;
      while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate.empty() || candidate.front() != '.' || !candidate.ends_with(kStagedSuffix)) {
          continue;
        }
        if (std::any_of(starts.begin(), starts.end(),
                        [&](const std::string& s) { return IsStagedName(candidate, s); })) {
          found.push_back(candidate);
        }
      }
      ::closedir(dir);
      for (const std::string& name : found) RemoveIfAbandoned(folder, name);
      ::close(folder);
    }
  } catch (...) {
    // Out of memory while listing: what is left goes on a later run.
  }
}

std::string StandardOutputFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

RuntimeError TemporaryFolderError(int code) {
  return RuntimeError(
      err::kCustom, "Juxtaplex",
      std::string(std::strerror(code)) + " (temporary folder " + StandardOutputFolder() + ")");
}

RuntimeError StagedFile::FailureError(int code) const {
  if (target_ == kStandardOutputTarget && !copyOutFailed_) return TemporaryFolderError(code);
  return WriteFailureError(code, target_);
}

bool IsNameTooLong(const std::system_error& failure) {
  return failure.code().value() == ENAMETOOLONG;
}

RuntimeError WriteFailureError(int code, const std::string& target) {
  return RuntimeError(
      err::kCustom, "Juxtaplex",
      std::string(std::strerror(code)) + " (" +
          (target == kStandardOutputTarget ? "standard output" : Split(target).name) + ")");
}

RuntimeError NameTooLongError(const std::system_error& failure, const std::string& target) {
  return WriteFailureError(failure.code().value(), target);
}

}  // namespace jx::platform
