#pragma once
#include <cstddef>

namespace jx {

// How a run's threads are shared between its work: every pool of the engine takes its size
// from here, and nowhere else. The shares after the first two are each part's, for each of the
// parts in flight.
struct ThreadShares {
  int threads = 1;        // the run's budget
  int partsInFlight = 1;  // parts drawn and written side by side
  int reading = 0;        // beside the drawing thread: a band's pictures read side by side
  int readingAhead = 0;   // pictures of later bands decoded while the current one is drawn
  int converting = 0;     // colour conversion beside the drawing and writing threads
  int compressing = 1;    // an encoder's workers; 1: the encoder runs where the bands are written
  bool writingThread = false;  // bands are written on a thread of their own, else where drawn
  // How far ahead of the drawing pictures are decoded: the rows of this many bands (96 MiB at
  // the usual size), shared by the parts in flight. A picture decodes on one thread at its own
  // pace, so a tall join keeps its threads busy only with several pictures inside the horizon
  // at once: three or four photographs of 3840 x 2400, all six of 3000 x 2000.
  int aheadBands = 24;
};

// The horizon of a strip cut into pieces: it is read twice (for its blank bands, then drawn)
// and its pages decode ahead one beside the next; a third of the horizon keeps a chapter of
// 1000-pixel pages within 65 MiB for a few percent of its time.
inline constexpr int kSlicedAheadBands = 8;

// The shares of `threads` (0: the cores the process may use) for a run of `parts` parts, which
// are held whole when `partsHeldWhole`. One thread does everything on the caller's thread. On
// more, the stages overlap in time: while a band is drawn the one before it is compressed, so
// each stage may reach for its part's whole share; the shares only keep a stage from starting
// more threads than could ever be busy. A run of several parts draws a few side by side when
// the cores are many and a part costs only its bands, each part with its share of the threads.
ThreadShares ShareThreads(int threads, std::size_t parts = 1, bool partsHeldWhole = false);

}  // namespace jx
