#include "join/drawing/ThreadBudget.h"

#include <algorithm>

#include "platform/core/Cores.h"

namespace jx {

namespace {

// Readers beside the drawing thread: past seven, a band's pictures wait on the file system.
constexpr int kMostReaders = 7;
// Converting threads: the drawing and writing threads convert too, whenever they wait.
constexpr int kMostConverters = 3;

}  // namespace

ThreadShares ShareThreads(int threads) {
  ThreadShares s;
  s.threads = threads > 0 ? threads : platform::UsableCores();
  if (s.threads == 1) return s;
  // The drawing and writing threads take two cores; what is left reads and converts.
  s.reading = std::clamp(s.threads - 2, 0, kMostReaders);
  s.readingAhead = std::clamp(s.threads - 2, 0, kMostReaders);
  s.converting = std::clamp(s.threads - 2, 0, kMostConverters);
  s.compressing = s.threads;
  s.writingThread = true;
  return s;
}

}  // namespace jx
