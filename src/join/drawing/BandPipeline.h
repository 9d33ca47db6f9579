#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "join/drawing/Band.h"
#include "join/drawing/ThreadBudget.h"
#include "join/output/PartWriter.h"

namespace jx {

// Hands the bands of one part from the thread that draws them to a thread that writes them,
// through a small pool of bands: drawing and encoding run side by side, and the pool is the
// whole memory the part costs. With `converting`, the colours each band notes
// (Band::AddConversion) are converted before it is written, in pieces shared by the two threads:
// the writing thread converts what is left of its band, and the drawing thread, whenever it
// waits for a band, converts pieces of those queued. So the conversion fills whichever thread
// has time to spare; where the budget has threads to spare, a few more take pieces too. With no
// writing thread in the budget (one thread in all), each band is converted and written as it is
// submitted, on the drawing thread. After the writer's first failure the remaining bands are
// passed over unwritten.
class BandPipeline {
 public:
  BandPipeline(PartWriter& writer, std::int32_t width, std::int32_t bandRows, int bands,
               int bytesPerPixel = 3, bool converting = false,
               const ThreadShares& shares = ShareThreads(0));
  ~BandPipeline();  // waits for the writing thread; an unfinished part is abandoned
  BandPipeline(const BandPipeline&) = delete;
  BandPipeline& operator=(const BandPipeline&) = delete;

  // A band to draw into; waits while every band is queued for writing.
  Band& Acquire();
  // Queues the band taken by the last Acquire for writing.
  void Submit();
  // Waits for every queued band and the writer's Finish; the failure, if any.
  std::optional<PartWriteFailure> Finish();
  // True once the writer has failed (the caller may stop drawing).
  bool Failed() const;
  // Bands' noted conversions are carried out before writing; without, nothing converts them.
  bool Converting() const { return converting_; }

 private:
  void Work();
  // Writes a band taken from the queue, converting what is left of it first; the lock is held
  // on entry and exit.
  void WriteBand(Band* band, std::unique_lock<std::mutex>& lock);
  // Finishes the writer after the last band, unless the part failed or was given up.
  void FinishWriter(std::unique_lock<std::mutex>& lock);
  // A converting thread beside the two: takes pieces until the part is written or given up.
  void Help();
  // Converts one untaken piece of `band`, the lock held on entry and exit but not while
  // converting; false when none is left.
  bool ConvertPiece(Band& band, std::unique_lock<std::mutex>& lock);
  // Converts a piece of some queued band, as ConvertPiece; false when none is left.
  bool HelpConvert(std::unique_lock<std::mutex>& lock);

  PartWriter& writer_;
  std::vector<std::unique_ptr<Band>> pool_;
  std::vector<Band*> free_;
  bool converting_;
  std::deque<Band*> queued_;
  Band* drawing_ = nullptr;
  Band* writing_ = nullptr;  // taken by the writing thread, while its conversion goes on
  bool finishing_ = false;
  bool done_ = false;
  bool abandoned_ = false;
  std::optional<PartWriteFailure> failure_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::jthread worker_;
  std::vector<std::jthread> helpers_;
};

}  // namespace jx
