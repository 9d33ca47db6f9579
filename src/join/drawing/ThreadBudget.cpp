#include "join/drawing/ThreadBudget.h"

#include <algorithm>

#include "platform/core/Cores.h"

namespace jx {

namespace {

// Readers beside the drawing thread: past seven, a band's pictures wait on the file system.
constexpr int kMostReaders = 7;
// Converting threads: the drawing and writing threads convert too, whenever they wait.
constexpr int kMostConverters = 3;
// A part side by side for every so many threads, up to a few: a part's pictures decode a band
// at a time, which keeps about this many cores busy: three parts on fifteen cores, now that a
// part's JPEG strips are encoded without copying its rows.
constexpr int kThreadsPerPart = 5;
constexpr int kMostPartsInFlight = 3;

}  // namespace

ThreadShares ShareThreads(int threads, std::size_t parts, bool partsHeldWhole) {
  ThreadShares s;
  s.threads = threads > 0 ? threads : platform::UsableCores();
  if (s.threads == 1) return s;
  if (parts > 1 && !partsHeldWhole) {
    const int most = std::clamp(s.threads / kThreadsPerPart, 1, kMostPartsInFlight);
    s.partsInFlight =
        static_cast<int>(std::min<std::size_t>(parts, static_cast<std::size_t>(most)));
  }
  const int each = std::max(2, s.threads / s.partsInFlight);
  // A part's drawing and writing threads take two cores; what is left reads and converts.
  s.reading = std::clamp(each - 2, 0, kMostReaders);
  s.readingAhead = std::clamp(each - 2, 0, kMostReaders);
  s.converting = std::clamp(each - 2, 0, kMostConverters);
  s.compressing = each;
  s.writingThread = true;
  return s;
}

}  // namespace jx
