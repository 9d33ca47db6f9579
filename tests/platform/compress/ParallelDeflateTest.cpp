// Zlib streams one after another through ParallelDeflate: each reaches the sink in order as a
// stream zlib reads whole, whatever the number of threads, and a producer's failure reaches the
// caller after the blocks before it and before any after it.
#include "platform/compress/ParallelDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>

#include "platform/core/RuntimeError.h"

namespace jx::test {
namespace {

using platform::ParallelDeflate;
using Bytes = std::vector<std::uint8_t>;

// Runs of a value and bursts of noise, different for every seed.
Bytes Made(std::size_t size, unsigned seed) {
  std::minstd_rand random(seed);
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = std::uint8_t(i / 64 % 3 == 0 ? random() : seed * 11 + i / 500);
  }
  return bytes;
}

// zlib's reading of `stream` as one whole stream: empty unless it ends with the stream, its
// Adler-32 checked.
Bytes Inflated(const Bytes& stream, std::size_t expected) {
  Bytes out(expected + 1);
  uLongf size = uLongf(out.size());
  uLong used = uLong(stream.size());
  if (uncompress2(out.data(), &size, stream.data(), &used) != Z_OK || used != stream.size()) {
    return {};
  }
  out.resize(size);
  return out;
}

// The description of the failure `run` raises; "" when it raises none.
std::string Raised(const std::function<void()>& run) {
  try {
    run();
  } catch (const RuntimeError& e) {
    return e.Description();
  }
  return "";
}

TEST(ParallelDeflate, StreamsFollowOneAnotherEachWholeForZlib) {
  struct Case {
    const char* what;
    std::vector<int> blocks;  // of each stream
  } cases[] = {
      {"one block each, more than the threads hold", std::vector<int>(20, 1)},
      {"streams of several blocks among single ones", {3, 1, 2, 1, 4, 1, 1}},
      {"a single stream of one block", {1}},
  };
  for (const Case& c : cases) {
    // Each block's bytes, by stream, and every block's bytes in the order given.
    std::vector<std::vector<Bytes>> streams;
    Bytes all;
    std::vector<std::size_t> before;  // of `all`, before each block
    unsigned seed = 1;
    for (int blocks : c.blocks) {
      streams.emplace_back();
      for (int b = 0; b < blocks; ++b, ++seed) {
        before.push_back(all.size());
        streams.back().push_back(Made(30000 + seed * 9001 % 200000, seed));
        all.insert(all.end(), streams.back().back().begin(), streams.back().back().end());
      }
    }
    std::vector<Bytes> byThreads;
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(threads));
      std::vector<Bytes> calls;
      ParallelDeflate deflate(Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, threads,
                              [&](const std::uint8_t* data, std::size_t size) {
                                calls.emplace_back(data, data + size);
                              });
      std::size_t block = 0;
      for (std::size_t s = 0; s < streams.size(); ++s) {
        for (std::size_t b = 0; b < streams[s].size(); ++b, ++block) {
          const auto next = b + 1 < streams[s].size() ? ParallelDeflate::Next::kMore
                            : s + 1 < streams.size()  ? ParallelDeflate::Next::kStream
                                                      : ParallelDeflate::Next::kNothing;
          // The window holds whatever came before, even another stream's bytes, which a
          // stream's first block must not reach back to.
          const std::size_t start = before[block], size = streams[s][b].size();
          deflate.Add(
              [&all, start, size](Bytes& window, Bytes& data) {
                window.assign(all.begin() + long(start - std::min<std::size_t>(start, 40000)),
                              all.begin() + long(start));
                data.assign(all.begin() + long(start), all.begin() + long(start + size));
              },
              next);
        }
      }
      deflate.Finish();
      ASSERT_EQ(calls.size(), before.size());
      std::size_t call = 0;
      Bytes joined;
      for (const auto& stream : streams) {
        Bytes expected, got;
        for (const Bytes& b : stream) {
          expected.insert(expected.end(), b.begin(), b.end());
          got.insert(got.end(), calls[call].begin(), calls[call].end());
          ++call;
        }
        EXPECT_EQ(Inflated(got, expected.size()), expected) << "stream ending at call " << call;
        joined.insert(joined.end(), got.begin(), got.end());
      }
      byThreads.push_back(joined);
    }
    EXPECT_EQ(byThreads[0], byThreads[1]) << c.what << ": the bytes depend on the threads";
  }
}

TEST(ParallelDeflate, AProducersFailureReachesTheCallerInOrder) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    int status;
  } cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, 3},
      {"anything else", [] { throw std::runtime_error("broken"); }, 1},
  };
  constexpr int kBlocks = 30, kFailing = 7;
  const Bytes bytes = Made(100000, 4);
  for (const Case& c : cases) {
    for (int threads : {1, 3}) {
      const std::string what = std::string(c.what) + " on " + std::to_string(threads);
      int written = 0;
      ParallelDeflate deflate(6, Z_DEFAULT_STRATEGY, threads,
                              [&](const std::uint8_t*, std::size_t) { ++written; });
      int added = 0;
      const std::string raised = Raised([&] {
        for (; added < kBlocks; ++added) {
          deflate.Add(
              [&, block = added](Bytes&, Bytes& data) {
                if (block == kFailing) c.fail();
                data = bytes;
              },
              added + 1 < kBlocks ? ParallelDeflate::Next::kStream
                                  : ParallelDeflate::Next::kNothing);
        }
        deflate.Finish();
      });
      EXPECT_EQ(raised, "Cannot save the image. GDI+ Error:" + std::to_string(c.status)) << what;
      EXPECT_EQ(written, kFailing) << what;
      // Blocks after the failing one may be queued; the caller hears of it no later than when
      // the queue is full, two blocks a thread.
      EXPECT_LE(added, kFailing + 2 * threads) << what;
    }
  }
}

}  // namespace
}  // namespace jx::test
