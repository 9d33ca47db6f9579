#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "join/drawing/BandPipeline.h"
#include "join/drawing/PictureSource.h"
#include "join/drawing/ThreadBudget.h"
#include "join/plan/ColourPlan.h"
#include "join/plan/JoinPlan.h"
#include "platform/core/RuntimeError.h"
#include "platform/surface/Bitmap.h"

namespace jx {

class ReadAhead;

// How many pictures of a part may stream from open files at once; the others of the same band
// are decoded whole ahead of drawing and let go once drawn, so a long horizontal list never
// runs out of file handles. Fewer when the open-file limit (ulimit -n) leaves less room, less
// the files kept free for the run's outputs and the program's own.
inline constexpr int kMaxOpenDecoders = 64;
inline constexpr int kFilesKeptFree = 8;

// What drawing a part tells the run around it.
struct PartEvents {
  // Item `index` of the plan is about to be drawn (items start in list order); false ends the
  // drawing (a stop was asked for).
  std::function<bool(std::size_t index)> starting;
  // Between bands; false ends the drawing.
  std::function<bool()> betweenBands;
  // Item `index` of the plan failed at `stage`.
  std::function<void(std::size_t index, Stage stage, const RuntimeError& error)> failed;
};

// Draws part `part` of `plan` band by band into `pipeline`: the background blocks in the
// background colour, each picture's rows decoded (and stretched or cropped as planned) straight
// into the band at its place. A picture that cannot be read leaves the background in its place
// from the row where it failed. Items listed in `items` (indices into plan.items, in list
// order, unplaced ones included so their reports come in order) are started as the bands reach
// them. Returns false when the drawing was ended early. With `alpha` the bands are 32-bit, the
// background's alpha in `background.reserved`, and each picture keeps its own transparency.
// With `colours`, each picture's colours are converted as they say (by list index). The
// pictures read on the threads `shares` gives them, and with `readAhead` the pictures of later
// bands are decoded ahead on its threads.
bool DrawPart(const JoinPlan& plan, std::int32_t part, const std::vector<std::size_t>& items,
              PictureSource& source, platform::RgbQuad background, BandPipeline& pipeline,
              std::int32_t bandRows, const PartEvents& events, bool alpha = false,
              const ColourPlan* colours = nullptr, const ThreadShares& shares = ShareThreads(0),
              ReadAhead* readAhead = nullptr);

class PartPainter;

// Draws a part as pieces of consecutive rows, each into a pipeline of its own (a sliced strip):
// the pictures stay open from one piece to the next, so each is read once. DrawPart is the
// part as one piece.
class CaptionPainter;

class PartPieces {
 public:
  PartPieces(const JoinPlan& plan, std::int32_t part, const std::vector<std::size_t>& items,
             PictureSource& source, platform::RgbQuad background, const PartEvents& events,
             bool alpha, const ColourPlan* colours, bool convertLater, const ThreadShares& shares,
             std::int32_t bandRows, ReadAhead* readAhead);
  ~PartPieces();
  PartPieces(const PartPieces&) = delete;
  PartPieces& operator=(const PartPieces&) = delete;

  // Rows from .. from + rows - 1 of the part, the next after the last piece drawn, as bands
  // counted from 0; false when the drawing was ended early.
  bool Draw(BandPipeline& pipeline, std::int32_t from, std::int32_t rows, std::int32_t bandRows);
  // After the last piece: starts the items after the last placed one.
  bool Finish();

 private:
  const JoinPlan& plan_;
  std::int32_t part_;
  platform::RgbQuad background_;
  bool alpha_;
  const PartEvents& events_;
  std::unique_ptr<PartPainter> painter_;
  std::unique_ptr<CaptionPainter> captions_;
};

// The rows of a band for a part of `width` pixels: about 4 MiB of pixels, at least one row.
std::int32_t BandRowsFor(std::int32_t width, std::int32_t height);

// The bytes of pixels a band holds (0: the usual 4 MiB). Tests make bands small, so that their
// pictures span many bands.
void SetBandBytes(std::int64_t bytes);

// Fills every band with kBandPoison before it is drawn, so that a byte nothing drew shows in
// the file. On in debug builds; tests turn it on.
void SetBandPoison(bool on);
inline constexpr std::uint8_t kBandPoison = 0xA5;

}  // namespace jx
