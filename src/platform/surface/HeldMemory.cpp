#include "platform/surface/HeldMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/RuntimeError.h"

namespace jx::platform {

namespace {

std::atomic<std::int64_t> inMemoryLimit{kHeldInMemoryBytes};
std::atomic<std::int64_t> inMemory{0};
std::atomic<std::int64_t> usedSinceRelease{0};

// The mapped blocks alive, so that a release reaches all of them.
std::mutex mappedLock;
std::vector<HeldBlock>& Mapped() {
  static std::vector<HeldBlock> blocks;
  return blocks;
}

[[noreturn]] void RaiseTemporaryFolderError(int code, const std::string& folder) {
  Raise(err::kCustom, std::string(std::strerror(code)) + " (temporary folder " + folder + ")");
}

// A nameless file of `size` bytes with its blocks reserved: a full folder fails here, never as
// a fault when a page is first written.
int MakeHeldFile(std::size_t size, const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without nameless files: a named one, unlinked at once.
    std::string pattern = folder + "/.juxtaplex-held.XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) return -1;
  const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (reserved != 0) {
    ::close(fd);
    errno = reserved;
    return -1;
  }
  return fd;
}

HeldBlock MapHeld(std::size_t size) {
  const std::string folder = TemporaryFolder();
  const int fd = MakeHeldFile(size, folder);
  if (fd < 0) {
    // Out of descriptors for a moment: memory will do, as it did before files were used.
    if (errno == EMFILE || errno == ENFILE) return {};
    RaiseTemporaryFolderError(errno, folder);
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int mapError = errno;
  ::close(fd);  // the mapping keeps the file
  if (data == MAP_FAILED) {
    if (mapError == ENOMEM) return {};
    RaiseTemporaryFolderError(mapError, folder);
  }
  HeldBlock block{static_cast<std::uint8_t*>(data), size, true};
  try {
    const std::lock_guard lock(mappedLock);
    Mapped().push_back(block);
  } catch (...) {
    ::munmap(data, size);
    return {};
  }
  return block;
}

}  // namespace

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

HeldBlock AllocateHeld(std::size_t size) {
  const auto bytes = static_cast<std::int64_t>(size);
  const std::int64_t limit = inMemoryLimit.load(std::memory_order_relaxed);
  const std::int64_t before = inMemory.fetch_add(bytes, std::memory_order_relaxed);
  if (bytes > 0 && before + bytes > limit && bytes >= std::min(limit, kSmallestMappedBytes)) {
    inMemory.fetch_sub(bytes, std::memory_order_relaxed);
    HeldBlock block = MapHeld(size);
    if (block.data != nullptr) return block;
    inMemory.fetch_add(bytes, std::memory_order_relaxed);
  }
  // calloc hands out zeroed pages lazily, so a large canvas costs nothing until drawn on.
  auto* data = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (data == nullptr) {
    inMemory.fetch_sub(bytes, std::memory_order_relaxed);
    return {};
  }
  return {data, size, false};
}

void FreeHeld(const HeldBlock& block) noexcept {
  if (block.data == nullptr) return;
  if (!block.mapped) {
    std::free(block.data);
    inMemory.fetch_sub(static_cast<std::int64_t>(block.size), std::memory_order_relaxed);
    return;
  }
  {
    const std::lock_guard lock(mappedLock);
    auto& blocks = Mapped();
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const HeldBlock& b) { return b.data == block.data; });
    if (it != blocks.end()) blocks.erase(it);
  }
  ::munmap(block.data, block.size);
}

void NoteHeldUse(std::size_t bytes) noexcept {
  const auto used = static_cast<std::int64_t>(bytes);
  if (usedSinceRelease.fetch_add(used, std::memory_order_relaxed) + used < kResidentWindowBytes) {
    return;
  }
  ReleaseHeldPages();
}

void ReleaseHeldPages() noexcept {
  usedSinceRelease.store(0, std::memory_order_relaxed);
  const std::lock_guard lock(mappedLock);
  // The pages of a shared file mapping are the file's: dropped from this process, they stay
  // in the file (and the page cache) and are read back when touched.
  for (const HeldBlock& block : Mapped()) ::madvise(block.data, block.size, MADV_DONTNEED);
}

struct ReleasingPages::Releaser {
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;
};

ReleasingPages::ReleasingPages(bool anyMapped) {
  if (!anyMapped) return;
  try {
    releaser_ = std::make_unique<Releaser>();
    Releaser& r = *releaser_;
    r.thread = std::thread([&r] {
      std::unique_lock lock(r.lock);
      while (!r.wake.wait_for(lock, std::chrono::milliseconds(5), [&r] { return r.done; })) {
        ReleaseHeldPages();
      }
    });
  } catch (...) {
    releaser_.reset();  // no thread to be had: the pages are let go at the end instead
  }
}

ReleasingPages::~ReleasingPages() {
  if (!releaser_) return;
  {
    const std::lock_guard lock(releaser_->lock);
    releaser_->done = true;
  }
  releaser_->wake.notify_one();
  releaser_->thread.join();
  ReleaseHeldPages();
}

HeldBuffer::HeldBuffer(std::size_t size) : block_(AllocateHeld(size)) {
  if (size > 0 && block_.data == nullptr) Raise(err::kOutOfMemory);
}

std::int64_t SetHeldInMemoryLimit(std::int64_t bytes) {
  return inMemoryLimit.exchange(bytes, std::memory_order_relaxed);
}

}  // namespace jx::platform
