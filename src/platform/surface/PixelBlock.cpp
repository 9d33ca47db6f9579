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

void PixelBlock::Free::operator()(std::uint8_t* p) const {
  std::free(p);
}

PixelBlock::PixelBlock(std::size_t bytes) : size_(bytes) {
  // Whole huge pages, aligned to one, where the block spans at least one.
  const bool huge = bytes >= kHugePage;
  const std::size_t rounded = huge ? (bytes + kHugePage - 1) & ~(kHugePage - 1) : bytes;
  void* p = huge ? std::aligned_alloc(kHugePage, rounded) : std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  bytes_.reset(static_cast<std::uint8_t*>(p));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (huge) madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
}

}  // namespace jx::platform
