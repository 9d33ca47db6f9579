#include "platform/compress/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/compress/Adler32.h"
#include "platform/core/Cores.h"
#include "platform/picture/Encoders.h"

namespace jx::platform {

namespace {

constexpr std::size_t kWindow = 32 * 1024;  // deflate's window: what a dictionary can reach

struct Block {
  ParallelDeflate::Producer producer;
  bool first = false;
  bool last = false;
  std::vector<std::uint8_t> output;  // the zlib header before the first block's deflate data
  uLong adler = 1;
  std::size_t length = 0;  // of the input
  int status = 0;          // the encoder failure when compressing failed
  bool done = false;
};

// Makes and compresses blocks with one raw deflate stream; its buffers, like the stream, are
// kept from block to block, so that the blocks cost no fresh memory to fill.
class Deflater {
 public:
  Deflater(int level, int strategy) {
    const int result = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, strategy);
    if (result == Z_OK) {
      ready_ = true;
    } else {
      failure_ =
          result == Z_MEM_ERROR ? encoder_status::kOutOfMemory : encoder_status::kGenericError;
    }
  }
  ~Deflater() {
    if (ready_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Produces and compresses a block, recording a failure in it.
  void Make(Block& b) {
    try {
      b.producer(window_, input_);
      b.producer = nullptr;
      b.status = Compress(b);
    } catch (const std::bad_alloc&) {
      b.status = encoder_status::kOutOfMemory;
    } catch (...) {
      b.status = encoder_status::kGenericError;
    }
  }

 private:
  // Returns 0, or the encoder failure.
  int Compress(Block& b) {
    if (!ready_) return failure_;
    if (deflateReset(&z_) != Z_OK) return encoder_status::kGenericError;
    // A stream's first block reaches back to nothing.
    const std::size_t dictionary = b.first ? 0 : std::min(window_.size(), kWindow);
    if (dictionary > 0 && deflateSetDictionary(&z_, window_.data() + (window_.size() - dictionary),
                                               static_cast<uInt>(dictionary)) != Z_OK) {
      return encoder_status::kGenericError;
    }
    const std::uint8_t* data = input_.data();
    std::size_t left = input_.size();
    b.adler = Adler32(1, data, left);
    b.length = left;
    const std::size_t head = b.first ? 2 : 0;
    // Room for the block and its flush marker.
    const std::size_t bound = head + deflateBound(&z_, static_cast<uLong>(left)) + 16;
    if (output_.size() < bound) output_.resize(bound);
    std::size_t produced = head;
    for (;;) {
      if (z_.avail_in == 0) {
        // zlib counts input in 32 bits; a block of one very wide row is fed in parts.
        const std::size_t part = std::min<std::size_t>(left, std::size_t{1} << 30);
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(part);
        data += part;
        left -= part;
      }
      if (output_.size() - produced < 64) output_.resize(output_.size() * 2);
      const std::size_t room = std::min<std::size_t>(output_.size() - produced, 1u << 30);
      z_.next_out = output_.data() + produced;
      z_.avail_out = static_cast<uInt>(room);
      const int flush = left > 0 ? Z_NO_FLUSH : b.last ? Z_FINISH : Z_SYNC_FLUSH;
      const int result = deflate(&z_, flush);
      produced += room - z_.avail_out;
      if (result == Z_STREAM_ERROR) return encoder_status::kGenericError;
      if (flush == Z_FINISH && result == Z_STREAM_END) break;
      if (flush == Z_SYNC_FLUSH && z_.avail_in == 0 && z_.avail_out > 0) break;
    }
    // Four bytes more for the checksum after the last block.
    b.output.reserve(produced + 4);
    b.output.assign(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(produced));
    return 0;
  }

  z_stream z_{};
  bool ready_ = false;
  int failure_ = 0;
  std::vector<std::uint8_t> window_;  // the stream before the block
  std::vector<std::uint8_t> input_;   // the block's bytes
  std::vector<std::uint8_t> output_;
};

// The two bytes that open a zlib stream with a 32 KiB window at `level`.
void PutZlibHeader(std::uint8_t* out, int level) {
  const unsigned levelFlags = level == Z_DEFAULT_COMPRESSION ? 2u
                              : level < 2                    ? 0u
                              : level < 6                    ? 1u
                              : level == 6                   ? 2u
                                                             : 3u;
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  header += 31 - header % 31;
  out[0] = static_cast<std::uint8_t>(header >> 8);
  out[1] = static_cast<std::uint8_t>(header);
}

}  // namespace

class ParallelDeflate::Impl {
 public:
  Impl(int level, int strategy, int threads, Sink sink)
      : level_(level),
        strategy_(strategy),
        sink_(std::move(sink)),
        threads_(threads),
        maxInFlight_(2 * static_cast<std::size_t>(std::max(threads, 1))) {}

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void Add(Producer producer, Next next) {
    auto block = std::make_unique<Block>();
    block->producer = std::move(producer);
    block->first = streamEnded_;
    block->last = next != Next::kMore;
    // A single block in all is made on the caller's thread: starting threads would cost more.
    if (threads_ > 1 && workers_.empty() && (started_ || next != Next::kNothing)) StartWorkers();
    started_ = true;
    streamEnded_ = block->last;
    if (workers_.empty()) {
      if (!inline_) inline_ = std::make_unique<Deflater>(level_, strategy_);
      inline_->Make(*block);
      Emit(*block);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      todo_.push_back(block.get());
      inFlight_.push_back(std::move(block));
    }
    work_.notify_one();
    WriteReady(maxInFlight_);
  }

  void Finish() { WriteReady(0); }

 private:
  void StartWorkers() {
    try {
      for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads only slow the writing; with none the caller's thread compresses.
    }
  }

  // Writes the finished blocks at the head of the stream, waiting while more than `limit` are
  // in flight.
  void WriteReady(std::size_t limit) {
    for (;;) {
      std::unique_ptr<Block> b;
      {
        std::unique_lock lock(mutex_);
        if (inFlight_.empty()) return;
        if (!inFlight_.front()->done) {
          if (inFlight_.size() <= limit) return;
          done_.wait(lock, [this] { return inFlight_.front()->done; });
        }
        b = std::move(inFlight_.front());
        inFlight_.pop_front();
      }
      Emit(*b);
    }
  }

  void Emit(Block& b) {
    if (b.status != 0) RaiseEncoderFailure(b.status);
    if (b.first) adler_ = 1;
    adler_ = adler32_combine(adler_, b.adler, static_cast<z_off_t>(b.length));
    if (b.first) PutZlibHeader(b.output.data(), level_);
    if (b.last) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        b.output.push_back(static_cast<std::uint8_t>(adler_ >> shift));
      }
    }
    sink_(b.output.data(), b.output.size());
  }

  void Work() {
    std::unique_ptr<Deflater> deflater;
    for (;;) {
      Block* b = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stop_ || !todo_.empty(); });
        if (stop_) return;
        b = todo_.front();
        todo_.pop_front();
      }
      try {
        if (!deflater) deflater = std::make_unique<Deflater>(level_, strategy_);
        deflater->Make(*b);
      } catch (const std::bad_alloc&) {
        b->status = encoder_status::kOutOfMemory;
      }
      {
        std::lock_guard lock(mutex_);
        b->done = true;
      }
      done_.notify_all();
    }
  }

  const int level_;
  const int strategy_;
  const Sink sink_;
  const int threads_;
  const std::size_t maxInFlight_;
  std::unique_ptr<Deflater> inline_;
  bool started_ = false;
  bool streamEnded_ = true;  // the next block starts a stream
  uLong adler_ = 1;          // of the stream's blocks handed to the sink

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<Block>> inFlight_;  // in stream order
  std::deque<Block*> todo_;                      // not yet taken by a worker
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

ParallelDeflate::ParallelDeflate(int level, int strategy, int threads, Sink sink)
    : impl_(std::make_unique<Impl>(level, strategy, threads, std::move(sink))) {}

ParallelDeflate::~ParallelDeflate() = default;

void ParallelDeflate::Add(Producer producer, Next next) {
  impl_->Add(std::move(producer), next);
}

void ParallelDeflate::Finish() {
  impl_->Finish();
}

int DeflateThreads() {
  return std::clamp(UsableCores(), 1, 8);
}

}  // namespace jx::platform
