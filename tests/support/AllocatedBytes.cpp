// Stands in for the C allocator's entry points and for mmap and munmap in the program that links
// it, counting the bytes each hands out and takes back (see AllocatedBytes.h).
#include "AllocatedBytes.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own allocator, so the replacements further down are left out and both
// counters stay at 0.
#define JX_NO_COUNTING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define JX_NO_COUNTING 1
#endif
#endif

namespace jx::test {
namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

// Negative amounts give bytes back. It takes no lock and allocates nothing, since malloc itself
// comes through here.
void Add(std::int64_t bytes) {
  const std::int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so a higher peak from another thread ends the loop: with now
  // at 150, a peak raised meanwhile from 100 to 200 stays.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

#if defined(JX_NO_COUNTING)
bool CountsAllocatedBytes() {
  return false;
}
#else
bool CountsAllocatedBytes() {
  return true;
}
#endif

std::int64_t AllocatedBytes() {
  return held.load();
}

std::int64_t PeakAllocatedBytes() {
  return peak.load();
}

void ResetPeakAllocatedBytes() {
  peak.store(held.load());
}

}  // namespace jx::test

#if !defined(JX_NO_COUNTING)

extern "C" {
// glibc's own names for its allocator; calling malloc from the malloc below would recurse without
// end.
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

using jx::test::Add;

void* Counted(void* p) {
  // Counts the usable size, which can exceed the size asked for, because free gets only the
  // pointer and must subtract the same figure.
  if (p != nullptr) Add(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}

void Uncount(void* p) {
  if (p != nullptr) Add(-static_cast<std::int64_t>(malloc_usable_size(p)));
}

// `length` in whole pages, as the system maps and unmaps it.
std::size_t Pages(std::size_t length) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up: with pages of 4096, a length of 5000 gives 9095 / 4096 = 2 pages, 8192 bytes.
  return (length + page - 1) / page * page;
}

// The anonymous maps counted, by start; munmap may give back any part of one.
std::mutex& MapsLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::uintptr_t, std::size_t>& Maps() {
  static auto* maps = new std::map<std::uintptr_t, std::size_t>;  // outlives every unmapping
  return *maps;
}

void Unmapped(std::uintptr_t start, std::size_t length) {
  const std::uintptr_t end = start + length;
  const std::lock_guard lock(MapsLock());
  auto& maps = Maps();
  auto it = maps.upper_bound(start);
  // The map that starts at or before start may still reach into the range, so the search steps
  // back to it.
  if (it != maps.begin()) --it;
  while (it != maps.end() && it->first < end) {
    const std::uintptr_t a = it->first, b = a + it->second;
    if (b <= start) {
      ++it;
      continue;
    }
    const std::uintptr_t from = a > start ? a : start, to = b < end ? b : end;
    Add(-static_cast<std::int64_t>(to - from));
    // Erased before the rests are put back, since the left one has the same key and emplace would
    // not replace it. Taking 0x2000-0x3000 out of 0x1000-0x5000 subtracts 0x1000 and leaves
    // 0x1000-0x2000 and 0x3000-0x5000.
    it = maps.erase(it);
    if (a < from) maps.emplace(a, from - a);
    if (to < b) it = maps.emplace(to, b - to).first, ++it;
  }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return Counted(__libc_malloc(size));
}

void free(void* p) {
  // The size has to be read while the block is still allocated.
  Uncount(p);
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
  return Counted(__libc_calloc(count, size));
}

void* realloc(void* p, std::size_t size) {
  const std::int64_t before = p != nullptr ? static_cast<std::int64_t>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, size);
  if (q != nullptr) {
    Add(static_cast<std::int64_t>(malloc_usable_size(q)) - before);
  } else if (size == 0) {
    // Null for size 0 means the block was freed; for another size the call failed and p is still
    // held, so the count stays.
    Add(-before);
  }
  return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  // Errors are returned, and out is written only on success. An alignment of 24 passes the first
  // test but not the second, as 24 & 23 is 16.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = Counted(__libc_memalign(alignment, size));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) {
  return Counted(__libc_memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size));
}

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  // Goes straight to the kernel, as mmap by name would call this function again.
  const long p = ::syscall(SYS_mmap, address, length, protection, flags, fd, offset);
  if (p == -1) return MAP_FAILED;  // errno set
  if ((flags & MAP_ANONYMOUS) != 0 && (flags & MAP_PRIVATE) != 0 && length > 0) {
    length = Pages(length);
    const auto start = static_cast<std::uintptr_t>(p);
    // Has to come before emplace, which would keep an old entry with the same start.
    Unmapped(start, length);  // a fixed map replaces what was there
    {
      const std::lock_guard lock(MapsLock());
      Maps().emplace(start, length);
    }
    Add(static_cast<std::int64_t>(length));
  }
  return reinterpret_cast<void*>(p);
}

int munmap(void* address, std::size_t length) {
  if (::syscall(SYS_munmap, address, length) != 0) return -1;  // errno set
  // Runs only once the kernel has let go of the range; stretches that are not in Maps subtract
  // nothing.
  Unmapped(reinterpret_cast<std::uintptr_t>(address), Pages(length));
  return 0;
}

}  // extern "C"

#endif
