#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace jx::platform {

// A large block of pixel bytes, left uninitialised, that the system may back with huge pages
// where it can. A band's memory is written whole before it is read, and its first touch
// otherwise costs a page fault every 4 KiB, which on virtual machines takes longer than drawing
// into the page.
class PixelBlock {
 public:
  explicit PixelBlock(std::size_t bytes);
  std::uint8_t* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::size_t size_;
  std::unique_ptr<std::uint8_t, Free> bytes_;
};

}  // namespace jx::platform
