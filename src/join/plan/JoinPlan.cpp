#include "join/plan/JoinPlan.h"

#include <algorithm>

#include "join/output/OutputFormat.h"
#include "join/stitching/StitchCrops.h"
#include "platform/surface/Bitmap.h"

namespace jx {

namespace {

// Raises 6 when a 24-bit canvas of this size would not fit a 32-bit signed byte count.
void CheckCanvasSize(std::int32_t width, std::int32_t height) {
  const std::int64_t row = platform::Bitmap::RowBytes(width, 24);
  if (row < 0 || row > INT32_MAX) Raise(err::kOverflow);
  CheckedMul(static_cast<std::int32_t>(row), height);
}

std::int32_t Narrow(std::int64_t value) {
  if (value > INT32_MAX || value < INT32_MIN) Raise(err::kOverflow);
  return static_cast<std::int32_t>(value);
}

template <typename F>
bool Try(PlannedItem& item, Stage stage, F&& body) {
  try {
    body();
    return true;
  } catch (const RuntimeError& e) {
    item.reports.push_back({stage, e});
    return false;
  }
}

// A part refused for its size says so and names the output, when the plan knows it.
RuntimeError SizeError(const RuntimeError& e, const std::string& outputName) {
  return outputName.empty()
             ? e
             : RuntimeError(e.Number(), e.Source(), "Picture too large (" + outputName + ")");
}

template <typename F>
bool TrySize(PlannedItem& item, Stage stage, const std::string& outputName, F&& body) {
  try {
    body();
    return true;
  } catch (const RuntimeError& e) {
    item.reports.push_back({stage, SizeError(e, outputName)});
    return false;
  }
}

// The part of each picture that a stitching run keeps, and what became of each pair: pictures
// without a size are left out, so their neighbours pair up.
void Stitch(const std::vector<ProbedItem>& probes, bool vertical, std::vector<PlannedRect>& kept,
            std::vector<StitchOutcome>& outcomes) {
  std::vector<std::size_t> readable;
  std::vector<PlannedRect> sizes;
  std::vector<StitchPair> pairs;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (!probes[i].info) continue;
    readable.push_back(i);
    sizes.push_back({0, 0, probes[i].info->width, probes[i].info->height});
    pairs.push_back(probes[i].stitchNext);
  }
  const std::vector<PlannedRect> crops = StitchCrops(sizes, pairs, vertical);
  for (std::size_t k = 0; k < readable.size(); ++k) {
    kept[readable[k]] = crops[k];
    if (k + 1 < readable.size()) outcomes[readable[k]] = pairs[k].outcome;
  }
}

// A placed picture in layout terms: `along` runs in the layout's direction (x for the
// horizontal layout), `across` the other way. `gap` is the background before it along its row
// (column): none after a picture it is stitched to.
struct Sized {
  std::size_t index;
  std::int32_t along, across;
  std::int32_t gap = 0;
};

// A row (horizontal layout) or column (vertical) of a part: where it starts across, how far it
// reaches across, and its pictures with their offsets along it.
struct Line {
  std::int32_t acrossStart = 0, acrossSize = 0, length = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> items;  // index into sized, offset along
};

struct Part {
  std::int32_t along = 0, across = 0;  // content size, without margins
  std::vector<Line> lines;
};

class Planner {
 public:
  Planner(const LayoutOptions& options, const LayoutChoices& choices, JoinPlan& plan)
      : o_(options),
        c_(choices),
        plan_(plan),
        limit_(PartLimit(choices, options.vertical, options.verticalLimit)) {}

  void Place(const std::vector<Sized>& sized) {
    if (c_.wrap > 0) {
      PlaceGrid(sized);
    } else {
      PlaceStrip(sized);
    }
    Finish(sized);
  }

 private:
  PlannedItem& ItemOf(const Sized& s) { return plan_.items[s.index]; }

  // The canvas check with margins, in the canvas's own orientation.
  void CheckCanvas(std::int32_t along, std::int32_t across) {
    const std::int32_t a = Narrow(static_cast<std::int64_t>(along) + 2 * c_.margin);
    const std::int32_t b = Narrow(static_cast<std::int64_t>(across) + 2 * c_.margin);
    o_.vertical ? CheckCanvasSize(b, a) : CheckCanvasSize(a, b);
  }

  bool FitsCanvas(std::int32_t along, std::int32_t across) {
    try {
      CheckCanvas(along, across);
      return true;
    } catch (const RuntimeError&) {
      return false;
    }
  }

  // One row (column) a part: a picture that would take a part holding pictures past the
  // limit, or past its count, starts the next one.
  void PlaceStrip(const std::vector<Sized>& sized) {
    for (std::size_t i = 0; i < sized.size(); ++i) {
      const Sized& s = sized[i];
      PlannedItem& item = ItemOf(s);
      const bool open = !parts_.empty();
      Part* part = open ? &parts_.back() : nullptr;
      const std::int64_t margins = 2 * static_cast<std::int64_t>(c_.margin);
      const bool cut =
          open && ((c_.perFile > 0 &&
                    static_cast<std::int32_t>(part->lines[0].items.size()) >= c_.perFile) ||
                   (limit_ > 0 && margins + part->along + s.gap + s.along > limit_));
      bool join = open && !cut;
      std::int32_t start = 0, along = 0;
      if (!TrySize(item, Stage::kPlaceSum, o_.outputName, [&] {
            start = join ? CheckedAdd(part->along, s.gap) : 0;
            along = CheckedAdd(start, s.along);
          })) {
        continue;
      }
      std::int32_t across = std::max(join ? part->across : 0, s.across);
      // A part that would pass the bytes its canvas holds is cut there, as at a side limit;
      // only a picture too large by itself is refused.
      if (join && o_.limitCanvasBytes && !FitsCanvas(along, across)) {
        join = false;
        start = 0;
        along = s.along;
        across = s.across;
        plan_.cutForBytes = true;
      }
      if (o_.limitCanvasBytes &&
          !TrySize(item, Stage::kPlaceResize, o_.outputName, [&] { CheckCanvas(along, across); })) {
        continue;
      }
      if (!join) {
        part = &parts_.emplace_back();
        part->lines.emplace_back();
      }
      part->along = along;
      part->across = across;
      part->lines[0].items.emplace_back(i, start);
      part->lines[0].length = along;
      part->lines[0].acrossSize = across;
    }
  }

  // Rows (columns) of `wrap` pictures stacked across; a part is cut between rows.
  void PlaceGrid(const std::vector<Sized>& sized) {
    const auto wrap = static_cast<std::size_t>(c_.wrap);
    for (std::size_t first = 0; first < sized.size(); first += wrap) {
      const std::size_t end = std::min(sized.size(), first + wrap);
      Line line;
      std::int64_t length = 0;
      for (std::size_t i = first; i < end; ++i) {
        if (i > first) length += sized[i].gap;
        line.items.emplace_back(
            i, static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)));
        length += sized[i].along;
        line.acrossSize = std::max(line.acrossSize, sized[i].across);
      }
      auto fail = [&](Stage stage) {
        for (std::size_t i = first; i < end; ++i) {
          ItemOf(sized[i]).reports.push_back(
              {stage, SizeError(RuntimeError(err::kOverflow, "Juxtaplex",
                                             StandardDescription(err::kOverflow)),
                                o_.outputName)});
        }
      };
      if (length > INT32_MAX) {
        fail(Stage::kPlaceSum);
        continue;
      }
      line.length = static_cast<std::int32_t>(length);
      const bool open = !parts_.empty();
      Part* part = open ? &parts_.back() : nullptr;
      const std::int64_t margins = 2 * static_cast<std::int64_t>(c_.margin);
      const bool cut =
          open &&
          ((c_.perFile > 0 && static_cast<std::int32_t>(part->lines.size()) >= c_.perFile) ||
           (limit_ > 0 && margins + part->across + c_.gap + line.acrossSize > limit_));
      bool join = open && !cut;
      std::int64_t start = join ? static_cast<std::int64_t>(part->across) + c_.gap : 0;
      std::int64_t across = start + line.acrossSize;
      std::int32_t along = std::max(join ? part->along : 0, line.length);
      if (across > INT32_MAX) {
        fail(Stage::kPlaceSum);
        continue;
      }
      // Rows (columns) that would pass the bytes a canvas holds start the next part.
      if (join && o_.limitCanvasBytes && !FitsCanvas(along, static_cast<std::int32_t>(across))) {
        join = false;
        start = 0;
        across = line.acrossSize;
        along = line.length;
        plan_.cutForBytes = true;
      }
      if (o_.limitCanvasBytes && !FitsCanvas(along, static_cast<std::int32_t>(across))) {
        fail(Stage::kPlaceResize);
        continue;
      }
      if (!join) part = &parts_.emplace_back();
      line.acrossStart = static_cast<std::int32_t>(start);
      part->across = static_cast<std::int32_t>(across);
      part->along = along;
      part->lines.push_back(std::move(line));
    }
  }

  std::int32_t Offset(std::int32_t room) const {
    switch (c_.align) {
      case Align::kCentre:
        return room / 2;
      case Align::kEnd:
        return room;
      case Align::kStart:
        break;
    }
    return 0;
  }

  // A block given in layout terms, content coordinates; empty ones are left out.
  void Block(PlannedCanvas& canvas, std::int32_t along, std::int32_t across, std::int32_t alongSize,
             std::int32_t acrossSize) {
    if (alongSize <= 0 || acrossSize <= 0) return;
    const std::int32_t a = along + c_.margin, b = across + c_.margin;
    canvas.background.push_back(o_.vertical ? PlannedRect{b, a, acrossSize, alongSize}
                                            : PlannedRect{a, b, alongSize, acrossSize});
  }

  void Finish(const std::vector<Sized>& sized) {
    const std::int32_t m = c_.margin;
    for (const Part& part : parts_) {
      PlannedCanvas& canvas = plan_.canvases.emplace_back();
      const auto index = static_cast<std::int32_t>(plan_.canvases.size() - 1);
      const std::int32_t along = part.along + 2 * m, across = part.across + 2 * m;
      canvas.width = o_.vertical ? across : along;
      canvas.height = o_.vertical ? along : across;
      for (std::size_t l = 0; l < part.lines.size(); ++l) {
        const Line& line = part.lines[l];
        if (l > 0) {
          const Line& before = part.lines[l - 1];
          const std::int32_t end = before.acrossStart + before.acrossSize;
          Block(canvas, 0, end, part.along, line.acrossStart - end);
        }
        for (std::size_t k = 0; k < line.items.size(); ++k) {
          const auto [i, offset] = line.items[k];
          const Sized& s = sized[i];
          PlannedItem& item = ItemOf(s);
          const std::int32_t room = line.acrossSize - s.across;
          const std::int32_t shift = Offset(room);
          const std::int32_t a = offset, b = line.acrossStart + shift;
          item.placed = true;
          item.canvas = index;
          item.x = m + (o_.vertical ? b : a);
          item.y = m + (o_.vertical ? a : b);
          Block(canvas, a, line.acrossStart, s.along, shift);
          Block(canvas, a, b + s.across, s.along, room - shift);
          if (k + 1 < line.items.size()) {
            const std::int32_t next = line.items[k + 1].second;
            Block(canvas, a + s.along, line.acrossStart, next - (a + s.along), line.acrossSize);
          }
        }
        Block(canvas, line.length, line.acrossStart, part.along - line.length, line.acrossSize);
      }
      if (m > 0) {
        auto edge = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
          canvas.background.push_back({x, y, w, h});
        };
        edge(0, 0, canvas.width, m);
        edge(0, canvas.height - m, canvas.width, m);
        edge(0, m, m, canvas.height - 2 * m);
        edge(canvas.width - m, m, m, canvas.height - 2 * m);
      }
    }
  }

  const LayoutOptions& o_;
  const LayoutChoices& c_;
  JoinPlan& plan_;
  std::int32_t limit_;
  std::vector<Part> parts_;
};

// The common side across the layout that the fit choice asks for, or 0 for none.
std::int32_t FitTarget(const std::vector<ProbedItem>& probes, const LayoutOptions& options,
                       const LayoutChoices& c) {
  if (c.fit == FitMode::kPixels) return c.fitPixels;
  if (c.fit == FitMode::kNone) return 0;
  std::int32_t target = 0;
  for (const ProbedItem& probe : probes) {
    if (!probe.info) continue;
    const std::int32_t across = options.vertical ? probe.info->width : probe.info->height;
    if (target == 0 || (c.fit == FitMode::kLargest ? across > target : across < target)) {
      target = across;
    }
  }
  return target;
}

}  // namespace

std::int32_t ScaledSide(std::int32_t side, float factor) {
  const std::int32_t scaled =
      RoundHalfEven(static_cast<double>(side) * static_cast<double>(factor));
  return std::max<std::int32_t>(scaled, 1);
}

std::int32_t FittedSide(std::int32_t along, std::int32_t across, std::int32_t target) {
  if (across <= 0) Raise(err::kInvalidCall);
  const std::int64_t num = static_cast<std::int64_t>(along) * target;
  std::int64_t q = num / across;
  const std::int64_t twice = 2 * (num % across);
  if (twice > across || (twice == across && (q & 1) != 0)) ++q;
  return std::max<std::int32_t>(Narrow(q), 1);
}

JoinPlan PlanJoin(const std::vector<ProbedItem>& probes, const LayoutOptions& options,
                  const LayoutChoices& choices) {
  JoinPlan plan;
  plan.items.reserve(probes.size());
  const float factor = static_cast<float>(options.percent) / 100.0f;
  const std::int32_t target = FitTarget(probes, options, choices);

  std::vector<PlannedRect> kept(probes.size());
  std::vector<StitchOutcome> outcomes(probes.size(), StitchOutcome::kNoOverlap);
  if (choices.stitch) Stitch(probes, options.vertical, kept, outcomes);

  // Each picture takes the room of its frame too (none without decorations).
  const CaptionLayout captions = PlanCaptions(probes, choices.captions);
  const FrameRoom room = RoomWithCaptions(choices.decorations, choices.captions, captions);
  std::vector<Sized> sized;
  bool stitchedToLast = false;  // the last picture with a size is stitched to the next
  for (std::size_t index = 0; index < probes.size(); ++index) {
    const ProbedItem& probe = probes[index];
    PlannedItem& item = plan.items.emplace_back();
    item.path = probe.path;
    item.stitchNext = outcomes[index];
    if (!probe.info) {
      item.reports.push_back(
          {options.reduced ? Stage::kLoadScaled : Stage::kLoad,
           probe.error.value_or(RuntimeError(err::kInvalidPicture, "Juxtaplex",
                                             StandardDescription(err::kInvalidPicture))),
           true});
      continue;
    }
    const PlannedRect source =
        choices.stitch ? kept[index] : PlannedRect{0, 0, probe.info->width, probe.info->height};
    const std::int32_t gap = stitchedToLast ? 0 : choices.gap;
    stitchedToLast = choices.stitch && outcomes[index] == StitchOutcome::kStitched;
    std::int32_t w = source.width;
    std::int32_t h = source.height;
    if (target > 0) {
      if (!Try(item, Stage::kScaleWidth, [&] {
            if (options.vertical) {
              h = FittedSide(h, w, target);
              w = target;
            } else {
              w = FittedSide(w, h, target);
              h = target;
            }
          })) {
        continue;
      }
    }
    item.scaled = options.reduced || w != source.width || h != source.height;
    if (options.reduced) {
      if (!Try(item, Stage::kScaleWidth, [&] { w = ScaledSide(w, factor); })) continue;
      if (!Try(item, Stage::kScaleHeight, [&] { h = ScaledSide(h, factor); })) continue;
    }
    item.width = w;
    item.height = h;
    item.source = source;
    item.pictureWidth = probe.info->width;
    item.pictureHeight = probe.info->height;
    std::int32_t along = 0, across = 0;
    if (!Try(item, Stage::kPlaceSum, [&] {
          along = Narrow(std::int64_t{options.vertical ? h : w} + room.Along(options.vertical));
          across = Narrow(std::int64_t{options.vertical ? w : h} + room.Across(options.vertical));
        })) {
      continue;
    }
    sized.push_back({plan.items.size() - 1, along, across, gap});
  }
  Planner(options, choices, plan).Place(sized);
  PlaceInFrames(plan, choices.decorations, room);
  PlaceCaptions(plan, captions, choices.captions, choices.decorations, options.vertical);
  // Sizes are kept only for placed items.
  for (PlannedItem& item : plan.items) {
    if (!item.placed) {
      item.width = item.height = item.pictureWidth = item.pictureHeight = 0;
      item.source = {};
    }
  }
  return plan;
}

}  // namespace jx
