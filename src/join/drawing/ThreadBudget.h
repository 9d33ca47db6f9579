#pragma once

namespace jx {

// How a run's threads are shared between its work: every pool of the engine takes its size
// from here, and nowhere else.
struct ThreadShares {
  int threads = 1;       // the run's budget
  int reading = 0;       // beside the drawing thread: a band's pictures read side by side
  int readingAhead = 0;  // pictures of later bands decoded while the current one is drawn
  int converting = 0;    // colour conversion beside the drawing and writing threads
  int compressing = 1;   // an encoder's workers; 1: the encoder runs where the bands are written
  bool writingThread = false;  // bands are written on a thread of their own, else where drawn
  int partsInFlight = 1;       // parts drawn and written side by side
};

// The shares of `threads` (0: the cores the process may use). One thread does everything on
// the caller's thread. On more, the stages overlap in time: while a band is drawn the one
// before it is compressed, so each stage may reach for the whole budget; the shares only keep a
// stage from starting more threads than could ever be busy.
ThreadShares ShareThreads(int threads);

}  // namespace jx
