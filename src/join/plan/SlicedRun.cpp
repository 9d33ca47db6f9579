#include "join/plan/SlicedRun.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "join/drawing/BandPipeline.h"
#include "join/drawing/PartDrawing.h"
#include "join/drawing/ReadAhead.h"
#include "join/drawing/SideBySide.h"
#include "join/drawing/ThreadBudget.h"
#include "join/output/OutputFormat.h"

namespace jx {

namespace {

// Takes a strip's bands into the scanner instead of a file. Each row is tested across the
// pictures placed on it, so the background beside a narrower picture leaves its gutter blank.
class ScanningWriter final : public PartWriter {
 public:
  // `threads`: the scan's share of the run's threads, beside the one it is called on.
  ScanningWriter(LineScanner& scanner, const JoinPlan& plan, const std::vector<std::size_t>& items,
                 int threads)
      : scanner_(scanner), plan_(plan), items_(items), workers_(threads) {}
  void Write(const Band& band) override {
    spans_.assign(static_cast<std::size_t>(band.Count()), {});
    const std::int32_t top = band.Top(), end = top + band.Count();
    // The items are in list order, which is top to bottom for a strip; those before the band
    // are passed once.
    while (first_ < items_.size() && Bottom(first_) <= top) ++first_;
    for (std::size_t k = first_; k < items_.size(); ++k) {
      const PlannedItem& item = plan_.items[items_[k]];
      if (item.y >= end) continue;
      for (std::int32_t y = std::max(item.y, top); y < std::min(Bottom(k), end); ++y) {
        LineScanner::Span& span = spans_[static_cast<std::size_t>(y - top)];
        const bool empty = span.from == span.to;
        span.from = empty ? item.x : std::min(span.from, item.x);
        span.to = empty ? item.x + item.width : std::max(span.to, item.x + item.width);
      }
    }
    scanner_.Add(band.Rows(), band.Count(), spans_.data(), &workers_);
  }
  void Finish() override {}
  void Commit() override {}

 private:
  std::int32_t Bottom(std::size_t k) const {
    const PlannedItem& item = plan_.items[items_[k]];
    return item.y + item.height;
  }
  LineScanner& scanner_;
  const JoinPlan& plan_;
  const std::vector<std::size_t>& items_;
  std::size_t first_ = 0;
  std::vector<LineScanner::Span> spans_;
  SideBySide workers_;
};

// The same for a left-to-right strip: each column is tested over the rows of the pictures placed
// on it, so the background below a shorter picture leaves its gutter blank.
class ColumnScanningWriter final : public PartWriter {
 public:
  explicit ColumnScanningWriter(ColumnScanner& scanner) : scanner_(scanner) {}
  void Write(const Band& band) override { scanner_.Add(band.Rows(), band.Top(), band.Count()); }
  void Finish() override {}
  void Commit() override {}

 private:
  ColumnScanner& scanner_;
};

// Three bands in flight: one drawn, one scanned, one between.
constexpr int kScanBands = 3;

}  // namespace

LayoutOptions StripOptions(LayoutOptions options) {
  options.verticalLimit = 0;
  options.limitCanvasBytes = false;
  return options;
}

LayoutChoices StripChoices(LayoutChoices choices, bool vertical) {
  choices.maxSize = vertical ? 0 : std::numeric_limits<std::int32_t>::max();
  return choices;
}

std::int32_t LongestPiece(const RunPlan& run, const LayoutChoices& choices, std::int32_t across) {
  const bool vertical = run.options.vertical;
  std::int64_t longest = std::numeric_limits<std::int32_t>::max();
  bool bounded = false;
  const auto bound = [&](std::int64_t limit) {
    longest = std::min(longest, std::max<std::int64_t>(limit, 1));
    bounded = true;
  };
  if (choices.maxSize > 0) bound(choices.maxSize);
  const OutputFormatFacts& facts = FactsOf(run.format.kind);
  if (const std::int32_t side = vertical ? facts.largestHeight : facts.largestWidth; side > 0) {
    bound(side);
  }
  // A part growing rightwards stays below 16384 pixels.
  if (!vertical) bound(kHorizontalLimit);
  // A bitmap's size is written in 32 bits, and a held piece is all in memory.
  if (run.format.kind == OutputKind::kBitmap || HoldsWholePart(run.format)) {
    const int bytes = run.format.alpha ? 4 : 3;
    const std::int64_t limit = std::int64_t{1} << 31;
    if (vertical) {
      const std::int64_t stride = (std::int64_t{across} * bytes + 3) & ~3;
      bound(limit / std::max<std::int64_t>(stride, 1) - 1);
    } else {
      bound((limit / std::max<std::int64_t>(across, 1) - 4) / bytes);
    }
  }
  // Nothing else bounds a piece: no more than twice the length asked for.
  if (!bounded) bound(2 * std::int64_t{choices.slice});
  return static_cast<std::int32_t>(longest);
}

void SliceRun(RunPlan& run, const JoinRequest& request, const StitchReading& reading) {
  const LayoutChoices& choices = request.choices;
  const JoinPlan& plan = run.plan;
  const PartFormat& format = run.format;
  const int bytes = format.alpha ? 4 : 3;
  const platform::RgbQuad background{choices.background.blue, choices.background.green,
                                     choices.background.red,
                                     format.alpha ? choices.background.alpha : std::uint8_t{0}};
  const bool converting = std::any_of(run.colour.items.begin(), run.colour.items.end(),
                                      [](const PictureColour& c) { return c.rows != nullptr; });
  std::vector<PlannedFile> pieces;
  std::vector<PlannedCut> cuts;
  for (std::size_t c = 0; c < plan.canvases.size(); ++c) {
    const PlannedCanvas& canvas = plan.canvases[c];
    const auto part = static_cast<std::int32_t>(c);
    std::vector<std::size_t> items;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      if (plan.items[i].placed && plan.items[i].canvas == part) items.push_back(i);
    }
    const bool vertical = run.options.vertical;
    const std::int32_t length = vertical ? canvas.height : canvas.width;
    const std::int32_t longest =
        LongestPiece(run, choices, vertical ? canvas.width : canvas.height);
    // Where an item lies along the strip.
    const auto start = [&](const PlannedItem& item) { return vertical ? item.y : item.x; };
    const auto end = [&](const PlannedItem& item) {
      return vertical ? item.y + item.height : item.x + item.width;
    };
    std::vector<SliceCut> found;
    if (reading.pictures) {
      std::optional<LineScanner> lines;
      std::optional<ColumnScanner> columns;
      std::unique_ptr<PartWriter> writer;
      // The scan runs on the run's thread budget, as its drawing does: it takes the writing
      // thread's share, as an encoder would.
      ThreadShares shares = ShareThreads(request.threads);
      shares.aheadBands = kSlicedAheadBands;
      // The next pages decode on other cores while the scan reads the current one, as in a tall
      // join's drawing; the scan is light beside an encoder, so even two cores decode on both.
      if (shares.threads > 1) shares.readingAhead = std::max(shares.readingAhead, 2);
      if (vertical) {
        lines.emplace(canvas.width, bytes, choices.sliceTolerance, choices.sliceIgnore,
                      shares.compressing);
        writer = std::make_unique<ScanningWriter>(*lines, plan, items, shares.compressing - 1);
      } else {
        columns.emplace(canvas.width, canvas.height, bytes, choices.sliceTolerance,
                        choices.sliceIgnore);
        for (const std::size_t i : items) {
          const PlannedItem& item = plan.items[i];
          for (std::int32_t x = item.x; x < item.x + item.width; ++x) {
            columns->TestRows(x, {item.y, item.y + item.height});
          }
        }
        writer = std::make_unique<ColumnScanningWriter>(*columns);
      }
      const std::int32_t bandRows = BandRowsFor(canvas.width, canvas.height);
      PartEvents events;
      const auto goOn = [&] { return !reading.goOn || reading.goOn(); };
      events.starting = [&](std::size_t) { return goOn(); };
      events.betweenBands = goOn;
      events.failed = [](std::size_t, Stage, const RuntimeError&) {};  // the run reports them
      bool drawn = false;
      {
        ReadAhead readAhead(shares.readingAhead);
        BandPipeline pipeline(*writer, canvas.width, bandRows, kScanBands, bytes, converting,
                              shares);
        drawn = DrawPart(plan, part, items, *reading.pictures, background, pipeline, bandRows,
                         events, format.alpha, &run.colour, shares, &readAhead);
        if (drawn) pipeline.Finish();
      }
      if (!drawn) {
        run.stopped = true;
        return;
      }
      if (vertical) {
        found = ChooseCuts(length, choices.slice, longest, lines->Bands(),
                           [&](std::int32_t a, std::int32_t b) { return lines->LeastDrawn(a, b); });
      } else {
        found =
            ChooseCuts(length, choices.slice, longest, columns->Bands(),
                       [&](std::int32_t a, std::int32_t b) { return columns->LeastDrawn(a, b); });
      }
    } else {
      found = ChooseCuts(length, choices.slice, longest, {},
                         [](std::int32_t a, std::int32_t b) { return a + (b - a) / 2; });
    }
    std::int32_t from = 0;
    for (std::size_t k = 0; k <= found.size(); ++k) {
      const std::int32_t to = k < found.size() ? found[k].line : length;
      PlannedFile& piece = pieces.emplace_back();
      piece.width = vertical ? canvas.width : to - from;
      piece.height = vertical ? to - from : canvas.height;
      piece.bitsPerPixel = StoredBitsPerPixel(format);
      piece.canvas = part;
      piece.from = from;
      for (const std::size_t i : items) {
        const PlannedItem& item = plan.items[i];
        piece.pictures += start(item) < to && end(item) > from ? 1 : 0;
      }
      if (k < found.size()) {
        PlannedCut& cut = cuts.emplace_back();
        cut.file = pieces.size();
        cut.cut = found[k];
        for (const std::size_t i : items) {
          const PlannedItem& item = plan.items[i];
          if (start(item) <= to && to < end(item)) {
            cut.item = i;
            cut.itemLine = to - start(item);
            break;
          }
        }
      }
      from = to;
    }
  }
  // Cut pieces are numbered to the width of their count, so their names sort.
  if (pieces.size() > plan.canvases.size()) {
    const OutputName name = SplitOutputName(request.outputFile);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      pieces[p].name = name.Piece(p + 1, pieces.size());
    }
  } else {
    for (std::size_t p = 0; p < pieces.size(); ++p) pieces[p].name = run.files[p].name;
  }
  run.files = std::move(pieces);
  run.cuts = std::move(cuts);
}

}  // namespace jx
