#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

namespace jx::platform {

// A buffer of bytes mapped from the system for itself, and given back to it when it goes. The
// buffers that threads hand to one another (a strip to encode, rows decoded ahead) are made so:
// from the allocator they would stay with the thread that made them once freed, and a run that
// starts fresh threads part after part would grow by what each kept.
class MappedBytes {
 public:
  MappedBytes() = default;
  // Raises std::bad_alloc when the system has no room.
  explicit MappedBytes(std::size_t size);
  ~MappedBytes();
  MappedBytes(MappedBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace jx::platform
