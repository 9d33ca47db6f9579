/*
 * Gives each buffer its own zero-filled pages, unmapped when their one owner goes or is assigned
 * over.
 */
#include "platform/core/MappedBytes.h"

#include <sys/mman.h>

#include <new>

namespace jx::platform {

MappedBytes::MappedBytes(std::size_t size) : size_(size) {
  // mmap refuses a length of zero, so data_ stays null.
  if (size == 0) return;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(p);
}

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, size_);
    // Emptying the source keeps its destructor from unmapping these pages.
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace jx::platform
