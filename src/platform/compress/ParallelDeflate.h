#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jx::platform {

// Zlib streams, one after another, compressed on several threads as blocks: each block's bytes
// are made on a worker by the block's producer, deflated with the 32 KiB of its stream before it
// as the dictionary and ended by a sync flush (the last block of a stream ends it), and handed to
// `sink` in order, with the zlib header before the first block of a stream and the stream's
// Adler-32 after its last. A stream of one block reaches the sink in one call, whole. The bytes
// depend on the blocks alone, never on the number of threads. At most two blocks per thread are
// held at once; Add waits only when they are all taken.
// Raises the encoder failure 3 when memory runs out, 1 when zlib refuses; what `sink` raises
// passes through, and what a producer raises passes to the caller as the failure 3 (memory) or
// 1 (anything else).
// The threads a PNG or TIFF is deflated on. The writing thread only gathers rows, so the pace
// follows their number (twenty-four 3840 x 2400 photographs into PNG: 3.0 s on 4 threads,
// 1.5 s on 8, 1.1 s on 12); eight leave the rest of a desktop's cores to the rest of it.
int DeflateThreads();
// An encoder's share of `threads`, as far as deflating on more threads still pays.
inline int DeflateThreads(int threads) {
  return std::clamp(threads, 1, DeflateThreads());
}

class ParallelDeflate {
 public:
  using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;
  // Sets `data` to the block's bytes and `window` to (at least the last 32 KiB of) the stream's
  // bytes before it (unused for a stream's first block); runs on a worker. The two come holding
  // what an earlier block left in them, so that their memory is reused.
  using Producer =
      std::function<void(std::vector<std::uint8_t>& window, std::vector<std::uint8_t>& data)>;

  // What follows a block: more of its stream, a fresh stream, or nothing.
  enum class Next { kMore, kStream, kNothing };

  // threads <= 1 makes and compresses each block on the caller's thread.
  ParallelDeflate(int level, int strategy, int threads, Sink sink);
  ~ParallelDeflate();  // stops and joins the workers, dropping unwritten blocks
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // The next block; `next` says whether it ends its stream and whether another follows.
  void Add(Producer producer, Next next);
  // Hands every block left to the sink; call after the last block.
  void Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace jx::platform
