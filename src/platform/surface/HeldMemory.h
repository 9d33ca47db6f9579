#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace jx::platform {

// Pixels held whole (a turned photograph, an interlaced picture, a picture past the open-file
// limit, a 24-bit GIF output) stay in memory up to this many bytes in all, at any one time. Past
// it each further block goes to a nameless file in the temporary folder, mapped, whose pages
// are let go again as a window of them fills: the resident memory stays bounded while the
// pictures may be as large as the disk allows.
inline constexpr std::int64_t kHeldInMemoryBytes = std::int64_t{256} << 20;
// Blocks smaller than this stay in memory whatever is held: a file each would cost more.
inline constexpr std::int64_t kSmallestMappedBytes = std::int64_t{1} << 20;
// Bytes of mapped blocks used (rows asked for) between two releases of their pages.
inline constexpr std::int64_t kResidentWindowBytes = std::int64_t{32} << 20;

// A zeroed block of `size` bytes; `mapped` when it lives in a temporary file. Data is null when
// memory cannot be had. Raises error 17 naming the temporary folder and the system's reason
// ("No space left on device (temporary folder /tmp)") when the file cannot be made.
struct HeldBlock {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool mapped = false;
};
HeldBlock AllocateHeld(std::size_t size);
void FreeHeld(const HeldBlock& block) noexcept;

// Counts `bytes` of a mapped block as used; past the window every mapped page is let go.
void NoteHeldUse(std::size_t bytes) noexcept;
// Lets go of the resident pages of every mapped block now. Their contents stay in the files
// and come back when touched, so this is always safe, only slower where pages are used again.
void ReleaseHeldPages() noexcept;

// While it lives, lets go of mapped pages every few milliseconds: for work that fills or reads
// a mapped block whole without asking for its rows (a library decoding into it, a palette built
// from every pixel). Does nothing unless `anyMapped`.
class ReleasingPages {
 public:
  explicit ReleasingPages(bool anyMapped);
  ~ReleasingPages();
  ReleasingPages(const ReleasingPages&) = delete;
  ReleasingPages& operator=(const ReleasingPages&) = delete;

 private:
  struct Releaser;
  std::unique_ptr<Releaser> releaser_;
};

// An owned zeroed buffer of bytes, held as AllocateHeld holds it.
class HeldBuffer {
 public:
  HeldBuffer() = default;
  // Raises 7 when memory cannot be had, like AllocateHeld for the temporary folder.
  explicit HeldBuffer(std::size_t size);
  ~HeldBuffer() { FreeHeld(block_); }
  HeldBuffer(HeldBuffer&& other) noexcept : block_(std::exchange(other.block_, {})) {}
  HeldBuffer& operator=(HeldBuffer&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  std::uint8_t* data() const { return block_.data; }
  std::size_t size() const { return block_.size; }
  bool empty() const { return block_.size == 0; }
  bool Mapped() const { return block_.mapped; }

 private:
  HeldBlock block_;
};

// Where held blocks go: $TMPDIR, else /tmp.
std::string TemporaryFolder();

// For tests: the bytes held in memory before blocks go to files (kHeldInMemoryBytes); 0 maps
// every block. Returns the limit it replaces.
std::int64_t SetHeldInMemoryLimit(std::int64_t bytes);

}  // namespace jx::platform
