#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace jx::platform {

// Where a picture reader takes its bytes from: a file or a block of memory. Reads never throw,
// so that codec callbacks (which run inside C libraries) can call them; a short read means the
// data ended or could not be read, and the reader treats it as damaged data.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `count` bytes from the current position; returns how many were copied.
  virtual std::size_t Read(void* buffer, std::size_t count) noexcept = 0;
  // Moves to an absolute position; false when it lies past the end.
  virtual bool Seek(std::uint64_t position) noexcept = 0;
  virtual std::uint64_t Position() const noexcept = 0;
  virtual std::uint64_t Size() const noexcept = 0;
};

// Bytes held by the caller, who keeps them alive while the source is used.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(void* buffer, std::size_t count) noexcept override;
  bool Seek(std::uint64_t position) noexcept override;
  std::uint64_t Position() const noexcept override { return position_; }
  std::uint64_t Size() const noexcept override { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// An open regular file, read through a buffer so that codecs asking for a few bytes at a time
// cost no system call each; large reads go straight to the caller's memory.
class FileSource final : public ByteSource {
 public:
  // Takes ownership of `fd`, an open descriptor of a regular file of `size` bytes.
  FileSource(int fd, std::uint64_t size);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(void* buffer, std::size_t count) noexcept override;
  bool Seek(std::uint64_t position) noexcept override;
  std::uint64_t Position() const noexcept override { return position_; }
  std::uint64_t Size() const noexcept override { return size_; }

 private:
  std::size_t ReadFromFile(void* buffer, std::size_t count) noexcept;

  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;      // logical position of the next byte handed out
  std::uint64_t filePosition_ = 0;  // where the descriptor stands
  std::vector<std::uint8_t> buffer_;
  std::size_t bufferStart_ = 0;  // unread part of buffer_ is [bufferStart_, bufferEnd_)
  std::size_t bufferEnd_ = 0;
};

}  // namespace jx::platform
