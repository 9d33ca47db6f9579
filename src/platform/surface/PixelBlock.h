#pragma once
#include <cstddef>
#include <cstdint>

namespace jx::platform {

// A large block of pixel bytes, left uninitialised, that the system may back with huge pages
// where it can. A band's memory is written whole before it is read, and its first touch
// otherwise costs a page fault every 4 KiB, which on virtual machines takes longer than drawing
// into the page. A large block is mapped on its own and unmapped when it goes, so a run's
// memory returns to the system part by part instead of fragmenting the heap.
class PixelBlock {
 public:
  explicit PixelBlock(std::size_t bytes);
  ~PixelBlock();
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  std::size_t size_;
  std::uint8_t* data_ = nullptr;
  std::size_t mapped_ = 0;  // bytes mapped at data_; 0 when data_ came from malloc
};

}  // namespace jx::platform
