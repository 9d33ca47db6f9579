#include "platform/surface/PixelBlock.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace jx::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

PixelBlock::PixelBlock(std::size_t bytes) : size_(bytes) {
#if defined(__linux__)
  if (bytes >= kHugePage) {
    // Whole huge pages, aligned to one: map one page more than needed and give back the
    // unaligned head and the tail.
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(p);
    const std::size_t head =
        (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
    if (head != 0) munmap(base, head);
    munmap(base + head + rounded, kHugePage - head);  // never empty: head is below a page
    data_ = base + head;
    mapped_ = rounded;
#if defined(MADV_HUGEPAGE)
    madvise(data_, rounded, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
    return;
  }
#endif
  data_ = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
  if (data_ == nullptr) throw std::bad_alloc();
}

PixelBlock::~PixelBlock() {
#if defined(__linux__)
  if (mapped_ != 0) {
    munmap(data_, mapped_);
    return;
  }
#endif
  std::free(data_);
}

}  // namespace jx::platform
