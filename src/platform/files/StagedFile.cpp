#include "platform/files/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace jx::platform {

namespace {

[[noreturn]] void RaiseSystemError(int code) {
  throw std::system_error(code, std::generic_category());
}

std::string RandomTag() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::string tag(6, 'x');
  for (char& c : tag) c = kLetters[engine() % (sizeof kLetters - 1)];
  return tag;
}

// Only a file (or a link) is ever replaced: a device, pipe or socket under the target's name is
// refused, so a run as root can never swap a device node for a picture.
int RefuseSpecialTarget(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
}

}  // namespace

StagedFile::StagedFile(const std::string& target) : target_(target) {
  if (const int refused = RefuseSpecialTarget(target)) RaiseSystemError(refused);
  const auto slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = folder + "." + name + "." + RandomTag() + kStagedSuffix;
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) return;
    if (errno != EEXIST) break;
  }
  const int code = errno;
  temporary_.clear();
  RaiseSystemError(code);
}

StagedFile::~StagedFile() {
  Discard();
}

std::FILE* StagedFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0) {
    stream_ = ::fdopen(fd_, "wb");
    if (stream_ == nullptr) RaiseSystemError(errno);
    std::setvbuf(stream_, nullptr, _IOFBF, 256 * 1024);
  }
  return stream_;
}

void StagedFile::Commit() {
  int code = 0;
  if (stream_ != nullptr) {
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) code = errno != 0 ? errno : EIO;
    if (std::fclose(stream_) != 0 && code == 0) code = errno;
    stream_ = nullptr;
    fd_ = -1;
  } else if (fd_ >= 0) {
    if (::close(fd_) != 0) code = errno;
    fd_ = -1;
  }
  if (code == 0) code = RefuseSpecialTarget(target_);
  if (code == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) code = errno;
  if (code != 0) {
    Discard();
    RaiseSystemError(code);
  }
  temporary_.clear();
}

void StagedFile::Discard() noexcept {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
  } else if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace jx::platform
