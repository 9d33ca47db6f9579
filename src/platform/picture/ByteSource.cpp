/*
 * Serves bytes from memory or a file descriptor under one read-and-seek contract, where a short
 * count stands for both end and error. The file variant keeps two positions: the logical one
 * callers see, and the descriptor's, which runs ahead by the unread part of the buffer. Reads
 * drain the buffer before touching the descriptor, and seeks reuse the buffered block when they
 * can.
 */
#include "platform/picture/ByteSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jx::platform {

std::size_t MemorySource::Read(void* buffer, std::size_t count) noexcept {
  // Seek keeps position_ at or below size_, so this subtraction cannot wrap; at the end it gives
  // 0.
  const std::size_t n = std::min(count, size_ - position_);
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

bool MemorySource::Seek(std::uint64_t position) noexcept {
  if (position > size_) return false;
  position_ = static_cast<std::size_t>(position);
  return true;
}

namespace {
constexpr std::size_t kFileBufferSize = 64 * 1024;
}

FileSource::FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

FileSource::~FileSource() {
  ::close(fd_);
}

std::size_t FileSource::ReadFromFile(void* buffer, std::size_t count) noexcept {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file or an error: the reader sees a short read
    done += static_cast<std::size_t>(n);
  }
  filePosition_ += done;
  return done;
}

std::size_t FileSource::Read(void* buffer, std::size_t count) noexcept {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (bufferStart_ < bufferEnd_) {
      const std::size_t n = std::min(count - done, bufferEnd_ - bufferStart_);
      std::memcpy(out + done, buffer_.data() + bufferStart_, n);
      bufferStart_ += n;
      done += n;
      continue;
    }
    const std::size_t rest = count - done;
    // The buffer is already drained here, so emptying it loses nothing, and the block start Seek
    // computes then equals filePosition_.
    if (rest >= kFileBufferSize) {
      // Large reads (rows of uncompressed bitmaps) skip the buffer.
      bufferStart_ = bufferEnd_ = 0;
      const std::size_t n = ReadFromFile(out + done, rest);
      done += n;
      break;
    }
    if (buffer_.empty()) buffer_.resize(kFileBufferSize);
    bufferStart_ = 0;
    bufferEnd_ = ReadFromFile(buffer_.data(), kFileBufferSize);
    if (bufferEnd_ == 0) break;
  }
  position_ += done;
  return done;
}

bool FileSource::Seek(std::uint64_t position) noexcept {
  if (position > size_) return false;
  // Within the buffered block: move inside it.
  const std::uint64_t blockStart = filePosition_ - bufferEnd_;
  // bufferEnd_ is the size of the last fill, which ended at filePosition_: after a first fill of
  // 65536 bytes, Seek(100) just sets bufferStart_ to 100.
  if (position >= blockStart && position <= filePosition_) {
    bufferStart_ = static_cast<std::size_t>(position - blockStart);
    position_ = position;
    return true;
  }
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  filePosition_ = position;
  position_ = position;
  bufferStart_ = bufferEnd_ = 0;
  return true;
}

}  // namespace jx::platform
