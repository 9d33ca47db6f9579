#include "join/plan/JoinPlan.h"

#include <algorithm>
#include <cmath>

#include "join/output/OutputFormat.h"
#include "join/plan/PathNames.h"
#include "join/stitching/StitchCrops.h"
#include "platform/surface/Bitmap.h"

namespace jx {

namespace {

// Raises 6 when a 24-bit canvas of this size would not fit a 32-bit signed byte count.
void CheckCanvasSize(std::int32_t width, std::int32_t height) {
  // The row is checked before it is narrowed for the multiplication, whose result is dropped: only
  // its overflow check matters. A canvas of 30000 x 30000 has rows of 90000 bytes, 2.7 billion in
  // all, and is refused.
  const std::int64_t row = platform::Bitmap::RowBytes(width, 24);
  if (row < 0 || row > INT32_MAX) Raise(err::kOverflow);
  CheckedMul(static_cast<std::int32_t>(row), height);
}

std::int32_t Narrow(std::int64_t value) {
  if (value > INT32_MAX || value < INT32_MIN) Raise(err::kOverflow);
  return static_cast<std::int32_t>(value);
}

// Only a RuntimeError becomes a report; other exceptions leave the plan altogether. On false the
// caller must skip the picture, since the body may have stopped halfway.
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
  // Maps a place among the pictures with a size back to its place in the list. With the second of
  // three unreadable it holds 0 and 2, so pair 0 joins those two and its outcome is stored at 0.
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
    // The last picture has no next one, so its outcome keeps the value the caller filled in.
    if (k + 1 < readable.size()) outcomes[readable[k]] = pairs[k].outcome;
  }
}

// A placed picture in layout terms: `along` runs in the layout's direction (x for the
// horizontal layout), `across` the other way. `gap` is the background before it along its row
// (column): none after a picture it is stitched to.
// `slotAlong` and `slotAcross` are the room it takes, larger than the picture in a cell.
struct Sized {
  std::size_t index;
  std::int32_t along, across;
  std::int32_t gap = 0;
  std::int32_t slotAlong = 0, slotAcross = 0;
};

// a * b / c rounded half to even, for sides and positions that stay inside 32 bits.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t num = a * b;
  std::int64_t q = num / c;
  const std::int64_t twice = 2 * (num % c);
  if (twice > c || (twice == c && (q & 1) != 0)) ++q;
  return q;
}

std::int32_t Offset(Align align, std::int32_t room) {
  switch (align) {
    case Align::kCentre:
      return room / 2;
    case Align::kEnd:
      return room;
    case Align::kStart:
      break;
  }
  return 0;
}

// A row (horizontal layout) or column (vertical) of a part: where it starts across, how far it
// reaches across, and its pictures with their offsets along it.
struct Line {
  // `length` may be less than the part's `along`; Finish fills the difference with background.
  std::int32_t acrossStart = 0, acrossSize = 0, length = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> items;  // index into sized, offset along
};

struct Part {
  std::int32_t along = 0, across = 0;  // content size, without margins
  std::vector<Line> lines;
};

class Planner {
 public:
  // `strips`: the rows a title and footer add to each part's height, within its limits.
  Planner(const LayoutOptions& options, const LayoutChoices& choices, JoinPlan& plan,
          std::int32_t strips)
      : o_(options),
        c_(choices),
        plan_(plan),
        limit_(PartLimit(choices, options.vertical, options.verticalLimit)),
        strips_(strips) {
    const bool growsDown = options.vertical != (choices.wrap > 0);
    if (growsDown && limit_ > 0) limit_ = std::max(1, limit_ - strips);
  }

  void Place(const std::vector<Sized>& sized) {
    if (c_.wrap > 0) {
      PlaceGrid(sized);
    } else {
      PlaceStrip(sized);
    }
    // Canvases wait until the parts are complete, because a later picture can still widen a part
    // and with it the padding of earlier ones.
    Finish(sized);
  }

 private:
  PlannedItem& ItemOf(const Sized& s) { return plan_.items[s.index]; }

  // The canvas check with margins, in the canvas's own orientation.
  void CheckCanvas(std::int32_t along, std::int32_t across) {
    const std::int32_t a = Narrow(static_cast<std::int64_t>(along) + 2 * c_.margin);
    const std::int32_t b = Narrow(static_cast<std::int64_t>(across) + 2 * c_.margin);
    o_.vertical ? CheckCanvasSize(b, Narrow(std::int64_t{a} + strips_))
                : CheckCanvasSize(a, Narrow(std::int64_t{b} + strips_));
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
                   (limit_ > 0 && margins + part->along + s.gap + s.slotAlong > limit_));
      bool join = open && !cut;
      std::int32_t start = 0, along = 0;
      if (!TrySize(item, Stage::kPlaceSum, o_.outputName, [&] {
            start = join ? CheckedAdd(part->along, s.gap) : 0;
            along = CheckedAdd(start, s.slotAlong);
          })) {
        continue;
      }
      std::int32_t across = std::max(join ? part->across : 0, s.slotAcross);
      // A part that would pass the bytes its canvas holds is cut there, as at a side limit;
      // only a picture too large by itself is refused.
      if (join && o_.limitCanvasBytes && !FitsCanvas(along, across)) {
        join = false;
        start = 0;
        along = s.slotAlong;
        across = s.slotAcross;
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
    const std::int32_t lineGap = c_.LineGap(o_.vertical);
    for (std::size_t first = 0; first < sized.size(); first += wrap) {
      const std::size_t end = std::min(sized.size(), first + wrap);
      Line line;
      std::int64_t length = 0;
      for (std::size_t i = first; i < end; ++i) {
        if (i > first) length += sized[i].gap;
        line.items.emplace_back(
            i, static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)));
        length += sized[i].slotAlong;
        line.acrossSize = std::max(line.acrossSize, sized[i].slotAcross);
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
           (limit_ > 0 && margins + part->across + lineGap + line.acrossSize > limit_));
      bool join = open && !cut;
      std::int64_t start = join ? static_cast<std::int64_t>(part->across) + lineGap : 0;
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

  // A block given in layout terms, content coordinates; empty ones are left out.
  void Block(PlannedCanvas& canvas, std::int32_t along, std::int32_t across, std::int32_t alongSize,
             std::int32_t acrossSize) {
    // Lets Finish ask for a block at each place where background may be needed, without testing
    // first whether there is any.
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
        // A row (column) shorter than the part sits where the rows' alignment puts it.
        const std::int32_t lineShift = Offset(c_.alignRows, part.along - line.length);
        Block(canvas, 0, line.acrossStart, lineShift, line.acrossSize);
        for (std::size_t k = 0; k < line.items.size(); ++k) {
          const auto [i, offset] = line.items[k];
          const Sized& s = sized[i];
          PlannedItem& item = ItemOf(s);
          const std::int32_t room = line.acrossSize - s.across;
          const std::int32_t shift = Offset(c_.align, room);
          const std::int32_t slot = lineShift + offset;
          const std::int32_t alongRoom = s.slotAlong - s.along;
          const std::int32_t alongShift = Offset(c_.alongAlign, alongRoom);
          const std::int32_t a = slot + alongShift, b = line.acrossStart + shift;
          item.placed = true;
          item.canvas = index;
          item.x = m + (o_.vertical ? b : a);
          item.y = m + (o_.vertical ? a : b);
          Block(canvas, slot, line.acrossStart, alongShift, line.acrossSize);
          Block(canvas, a + s.along, line.acrossStart, alongRoom - alongShift, line.acrossSize);
          Block(canvas, a, line.acrossStart, s.along, shift);
          Block(canvas, a, b + s.across, s.along, room - shift);
          if (k + 1 < line.items.size()) {
            const std::int32_t next = lineShift + line.items[k + 1].second;
            Block(canvas, slot + s.slotAlong, line.acrossStart, next - (slot + s.slotAlong),
                  line.acrossSize);
          }
        }
        Block(canvas, lineShift + line.length, line.acrossStart,
              part.along - line.length - lineShift, line.acrossSize);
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
  std::int32_t strips_;
  std::vector<Part> parts_;
};

// Scales w x h, keeping its shape, to the largest size inside `box`.
void FitInside(std::int32_t& w, std::int32_t& h, PixelSize box) {
  if (static_cast<std::int64_t>(w) * box.height > static_cast<std::int64_t>(h) * box.width) {
    h = std::min(box.height, FittedSide(h, w, box.width));
    w = box.width;
  } else {
    w = std::min(box.width, FittedSide(w, h, box.height));
    h = box.height;
  }
}

// The picture's place is its size and the room of its frame and caption.
void SetPlacedSize(PlannedItem& item, Sized& s, std::int32_t w, std::int32_t h, bool vertical,
                   bool reduced, const FrameRoom& room) {
  item.width = w;
  item.height = h;
  item.scaled = reduced || w != item.source.width || h != item.source.height;
  s.along = (vertical ? h : w) + room.Along(vertical);
  s.across = (vertical ? w : h) + room.Across(vertical);
}

std::int32_t RoomWidth(const FrameRoom& room) {
  return room.left + room.right;
}
std::int32_t RoomHeight(const FrameRoom& room) {
  return room.top + room.bottom;
}

// Every picture in a cell of one size: scaled down to fit it (up too under a fit choice), or
// cropped around its centre to its shape and scaled to fill it. The cell holds the picture's
// frame and caption too: the picture fits what they leave (a pixel at least, the cell growing
// where they leave none); the largest picture's cell is that picture with its frame.
void PlaceInCells(JoinPlan& plan, std::vector<Sized>& sized, const LayoutOptions& o,
                  const LayoutChoices& c, const FrameRoom& room) {
  PixelSize slot = c.cell;
  if (c.cellAuto) {
    slot = {};
    for (const Sized& s : sized) {
      slot.width = std::max(slot.width, plan.items[s.index].width + RoomWidth(room));
      slot.height = std::max(slot.height, plan.items[s.index].height + RoomHeight(room));
    }
  }
  if (!slot.Set()) return;
  slot.width = std::max(slot.width, RoomWidth(room) + 1);
  slot.height = std::max(slot.height, RoomHeight(room) + 1);
  const PixelSize cell{slot.width - RoomWidth(room), slot.height - RoomHeight(room)};
  for (Sized& s : sized) {
    PlannedItem& item = plan.items[s.index];
    std::int32_t w = item.width, h = item.height;
    if (c.cellFill) {
      PlannedRect& src = item.source;
      if (static_cast<std::int64_t>(src.width) * cell.height >
          static_cast<std::int64_t>(src.height) * cell.width) {
        const auto kept = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            MulDivRound(src.height, cell.width, cell.height), 1, src.width));
        src.x += (src.width - kept) / 2;
        src.width = kept;
      } else {
        const auto kept = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            MulDivRound(src.width, cell.height, cell.width), 1, src.height));
        src.y += (src.height - kept) / 2;
        src.height = kept;
      }
      w = cell.width;
      h = cell.height;
    } else if (c.fit != FitMode::kNone || w > cell.width || h > cell.height) {
      FitInside(w, h, cell);
    }
    SetPlacedSize(item, s, w, h, o.vertical, o.reduced, room);
    s.slotAlong = o.vertical ? slot.height : slot.width;
    s.slotAcross = o.vertical ? slot.width : slot.height;
  }
}

// Each row (column) of pictures made one height (width) at which it is exactly `justify` long,
// gaps and frames included; the last of several grid rows keeps its sizes unless it is longer.
void Justify(JoinPlan& plan, std::vector<Sized>& sized, const LayoutOptions& o,
             const LayoutChoices& c, const FrameRoom& frame) {
  const std::int32_t frameAlong = frame.Along(o.vertical), frameAcross = frame.Across(o.vertical);
  const std::size_t n = sized.size();
  const auto row = static_cast<std::size_t>(c.wrap > 0 ? c.wrap : (c.perFile > 0 ? c.perFile : 0));
  const std::size_t step = row > 0 ? row : std::max<std::size_t>(n, 1);
  for (std::size_t first = 0; first < n; first += step) {
    const std::size_t end = std::min(n, first + step);
    std::int64_t gaps = 0, natural = 0;
    double aspects = 0;
    for (std::size_t i = first; i < end; ++i) {
      if (i > first) gaps += sized[i].gap;
      natural += sized[i].along;
      aspects += static_cast<double>(sized[i].along - frameAlong) / (sized[i].across - frameAcross);
    }
    const bool lastOfSeveral = c.wrap > 0 && first > 0 && end == n;
    if (lastOfSeveral && natural + gaps <= c.justify) continue;
    const auto count = static_cast<std::int64_t>(end - first);
    // What the gaps and frames leave for the pictures.
    const std::int64_t room = c.justify - gaps - count * frameAlong;
    // No pixel for each picture, or a row far taller than any canvas: left as it is.
    if (room < count || static_cast<double>(room) / aspects > 1e9) continue;
    const std::int32_t across = std::max(1, RoundHalfEven(static_cast<double>(room) / aspects));
    double sum = 0;
    std::int64_t edge = 0;
    for (std::size_t i = first; i < end; ++i) {
      sum += static_cast<double>(sized[i].along - frameAlong) / (sized[i].across - frameAcross);
      const auto left = static_cast<std::int64_t>(end - 1 - i);
      std::int64_t next =
          i + 1 == end ? room : std::llround(static_cast<double>(room) * sum / aspects);
      next = std::clamp(next, edge + 1, room - left);
      const auto along = static_cast<std::int32_t>(next - edge);
      edge = next;
      SetPlacedSize(plan.items[sized[i].index], sized[i], o.vertical ? across : along,
                    o.vertical ? along : across, o.vertical, o.reduced, frame);
      sized[i].slotAlong = sized[i].along;
      sized[i].slotAcross = sized[i].across;
    }
  }
}

// A part made exactly the chosen size: its content scaled, in proportion, to fit inside the
// margins (or, filling, to cover them, cut at the edges) and placed by the alignments. Scaling
// every edge by one rounding keeps pictures and background blocks edge to edge.
// `strips`: the rows a title and footer take, which the part keeps of its height for them.
void ScaleToSize(JoinPlan& plan, std::int32_t p, const std::vector<std::size_t>& items,
                 const LayoutOptions& o, const LayoutChoices& c, const FrameRoom& room,
                 std::int32_t strips) {
  PlannedCanvas& canvas = plan.canvases[static_cast<std::size_t>(p)];
  const std::int32_t m = c.margin;
  const std::int32_t height = c.size.height - strips;
  const std::int64_t cw = canvas.width - 2 * m, ch = canvas.height - 2 * m;
  const std::int64_t tw = c.size.width - 2 * m, th = height - 2 * m;
  if (cw <= 0 || ch <= 0 || tw <= 0 || th <= 0) return;
  bool byWidth = tw * ch <= th * cw;
  if (c.cellFill) byWidth = !byWidth;
  const std::int64_t num = byWidth ? tw : th, den = byWidth ? cw : ch;
  const auto map = [&](std::int64_t u) { return MulDivRound(u, num, den); };
  const std::int64_t sw = map(cw), sh = map(ch);
  const Align ax = o.vertical ? c.align : c.alongAlign;
  const Align ay = o.vertical ? c.alongAlign : c.align;
  const std::int64_t ox = m + Offset(ax, static_cast<std::int32_t>(tw - sw));
  const std::int64_t oy = m + Offset(ay, static_cast<std::int32_t>(th - sh));
  struct Edges {
    std::int64_t x0, y0, x1, y1;
  };
  const auto moved = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return Edges{ox + map(x - m), oy + map(y - m), ox + map(x + w - m), oy + map(y + h - m)};
  };
  const auto clipped = [&](Edges e) {
    return Edges{std::max<std::int64_t>(e.x0, m), std::max<std::int64_t>(e.y0, m),
                 std::min<std::int64_t>(e.x1, m + tw), std::min<std::int64_t>(e.y1, m + th)};
  };
  const auto rect = [](Edges e) {
    return PlannedRect{static_cast<std::int32_t>(e.x0), static_cast<std::int32_t>(e.y0),
                       static_cast<std::int32_t>(e.x1 - e.x0),
                       static_cast<std::int32_t>(e.y1 - e.y0)};
  };
  std::vector<PlannedRect> background;
  const auto add = [&](Edges e) {
    if (e.x1 > e.x0 && e.y1 > e.y0) background.push_back(rect(e));
  };
  for (const PlannedRect& b : canvas.background) {
    const bool inside = b.x >= m && b.y >= m && b.x + b.width <= m + cw && b.y + b.height <= m + ch;
    if (inside) add(clipped(moved(b.x, b.y, b.width, b.height)));
  }
  // Around the scaled content, then the margins.
  const Edges content = clipped({ox, oy, ox + sw, oy + sh});
  add({m, m, m + tw, content.y0});
  add({m, content.y1, m + tw, m + th});
  add({m, content.y0, content.x0, content.y1});
  add({content.x1, content.y0, m + tw, content.y1});
  if (m > 0) {
    const std::int64_t w = c.size.width, h = height;
    add({0, 0, w, m});
    add({0, h - m, w, h});
    add({0, m, m, h - m});
    add({w - m, m, w, h - m});
  }
  canvas.background = std::move(background);
  canvas.width = c.size.width;
  canvas.height = height;
  const bool framed = room.left > 0 || room.top > 0 || room.right > 0 || room.bottom > 0;
  const auto addNow = [&](Edges e) {
    if (e.x1 > e.x0 && e.y1 > e.y0) canvas.background.push_back(rect(e));
  };
  for (const std::size_t i : items) {
    PlannedItem& item = plan.items[i];
    // The picture's place with its frame's room around it.
    const Edges e = moved(item.x, item.y, item.width + room.left + room.right,
                          item.height + room.top + room.bottom);
    // A picture scaled to nothing, or wholly outside a covered part, is left out: it takes no
    // pixel, so the rest still meets edge to edge.
    const Edges cut = clipped(e);
    if (cut.x1 <= cut.x0 || cut.y1 <= cut.y0) {
      item.placed = false;
      continue;
    }
    // The picture inside: the whole place, or, framed, the largest of its shape inside what the
    // frame leaves (the frame keeps its size), centred, and cut where the frame meets an edge.
    Edges whole = e, shown = cut;
    if (framed) {
      const Edges inside{e.x0 + room.left, e.y0 + room.top, e.x1 - room.right, e.y1 - room.bottom};
      if (inside.x1 <= inside.x0 || inside.y1 <= inside.y0) {
        // Scaled down to fit, the picture would vanish inside its frame and caption.
        if (plan.refusal.empty()) {
          plan.refusal = "in a part of " + SizeName(c.size) +
                         " the frames and captions leave no room for " + FileNameOf(item.path) +
                         "; a larger size, fewer pictures a part or smaller frames make room";
        }
        item.placed = false;
        addNow(cut);
        continue;
      }
      std::int32_t w = item.width, h = item.height;
      FitInside(w, h,
                {static_cast<std::int32_t>(inside.x1 - inside.x0),
                 static_cast<std::int32_t>(inside.y1 - inside.y0)});
      const std::int64_t x0 = inside.x0 + (inside.x1 - inside.x0 - w) / 2;
      const std::int64_t y0 = inside.y0 + (inside.y1 - inside.y0 - h) / 2;
      whole = {x0, y0, x0 + w, y0 + h};
      shown = {std::max<std::int64_t>(whole.x0, m + room.left),
               std::max<std::int64_t>(whole.y0, m + room.top),
               std::min<std::int64_t>(whole.x1, m + tw - room.right),
               std::min<std::int64_t>(whole.y1, m + th - room.bottom)};
      if (shown.x1 <= shown.x0 || shown.y1 <= shown.y0) {
        item.placed = false;
        addNow(cut);
        continue;
      }
      // What the framed picture leaves of its place shows the background.
      const Edges framedEdges{shown.x0 - room.left, shown.y0 - room.top, shown.x1 + room.right,
                              shown.y1 + room.bottom};
      addNow({cut.x0, cut.y0, cut.x1, framedEdges.y0});
      addNow({cut.x0, framedEdges.y1, cut.x1, cut.y1});
      addNow({cut.x0, framedEdges.y0, framedEdges.x0, framedEdges.y1});
      addNow({framedEdges.x1, framedEdges.y0, cut.x1, framedEdges.y1});
    }
    // What is cut from the picture's sides is cut from its source in proportion.
    PlannedRect& src = item.source;
    // At least a pixel of the source, inside it, also where an enlarged pixel is cut.
    const auto span = [](std::int64_t from, std::int64_t to, std::int64_t start,
                         std::int64_t length) {
      from = std::clamp(start + from, start, start + length - 1);
      return std::pair{from, std::clamp(start + to, from + 1, start + length)};
    };
    const auto [sx0, sx1] =
        span(MulDivRound(shown.x0 - whole.x0, src.width, whole.x1 - whole.x0),
             MulDivRound(shown.x1 - whole.x0, src.width, whole.x1 - whole.x0), src.x, src.width);
    const auto [sy0, sy1] =
        span(MulDivRound(shown.y0 - whole.y0, src.height, whole.y1 - whole.y0),
             MulDivRound(shown.y1 - whole.y0, src.height, whole.y1 - whole.y0), src.y, src.height);
    src = rect({sx0, sy0, sx1, sy1});
    const PlannedRect placed = rect(shown);
    // Framed, the place's corner: the frames are placed around the pictures later.
    item.x = placed.x - room.left;
    item.y = placed.y - room.top;
    item.width = placed.width;
    item.height = placed.height;
    item.scaled = o.reduced || item.width != src.width || item.height != src.height;
  }
  // Covered by pictures cut at its edges, a part whose frames leave none of them a pixel would
  // be left without its pictures, its title and its footer.
  if (framed && plan.refusal.empty() && !items.empty() &&
      std::none_of(items.begin(), items.end(),
                   [&](std::size_t i) { return plan.items[i].placed; })) {
    plan.refusal = "in a part of " + SizeName(c.size) +
                   " the frames and captions leave no room for a picture; a larger size or "
                   "smaller frames make room";
  }
}

// The common side across the layout that the fit choice asks for, or 0 for none.
std::int32_t FitTarget(const std::vector<ProbedItem>& probes, const LayoutOptions& options,
                       const LayoutChoices& c) {
  // The other modes compare the pictures' full sizes as probed, before any stitch crop. A target
  // of 0 also means that none has been taken yet, so the first readable picture sets it, and 0 is
  // what remains when there is none.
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

// Places the sized pictures: in cells or justified rows, into parts, scaled to a chosen size,
// in their frames, with their captions, titles and footers.
void PlaceAll(JoinPlan& plan, std::vector<Sized>& sized, const LayoutOptions& options,
              const LayoutChoices& choices, const FrameRoom& room, const CaptionLayout& captions,
              std::int32_t strips) {
  if (choices.Cells()) {
    PlaceInCells(plan, sized, options, choices, room);
  } else if (choices.justify > 0) {
    Justify(plan, sized, options, choices, room);
  }
  Planner(options, choices, plan, choices.size.Set() ? 0 : strips).Place(sized);
  if (choices.size.Set()) {
    std::vector<std::vector<std::size_t>> onCanvas(plan.canvases.size());
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      if (plan.items[i].placed)
        onCanvas[static_cast<std::size_t>(plan.items[i].canvas)].push_back(i);
    }
    for (std::size_t p = 0; p < plan.canvases.size(); ++p) {
      ScaleToSize(plan, static_cast<std::int32_t>(p), onCanvas[p], options, choices, room, strips);
    }
  }
  PlaceInFrames(plan, choices.decorations, room);
  PlaceCaptions(plan, captions, choices.captions, choices.decorations, options.vertical);
}

}  // namespace

// Ties go to the even number, so 5 at one half gives 2 and 7 gives 4. A side that would round to 0
// becomes 1.
std::int32_t ScaledSide(std::int32_t side, float factor) {
  const std::int32_t scaled =
      RoundHalfEven(static_cast<double>(side) * static_cast<double>(factor));
  return std::max<std::int32_t>(scaled, 1);
}

// The side along the layout that keeps the picture's proportions once its side across becomes
// `target`. It is worked out in whole numbers, with ties to even: 300 x 200 fitted to 101 gives
// 151.5 and so 152, while 103 gives 154.5 and so 154. A side across of 0 or less raises, as it
// cannot be divided by.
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
    const std::int32_t gap = stitchedToLast ? 0 : choices.AlongGap(options.vertical);
    stitchedToLast = choices.stitch && outcomes[index] == StitchOutcome::kStitched;
    std::int32_t w = source.width;
    std::int32_t h = source.height;
    if (choices.fit == FitMode::kBox && choices.fitBox.Set()) {
      if (!Try(item, Stage::kScaleWidth, [&] { FitInside(w, h, choices.fitBox); })) continue;
    } else if (target > 0) {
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
    sized.push_back({plan.items.size() - 1, along, across, gap, along, across});
  }
  // A chosen size keeps the title's and footer's rows of its height, and the longest part
  // counts them; where they leave no room, nothing is placed.
  const std::int32_t strips = captions.titleHeight + captions.footerHeight;
  const std::int32_t limit = PartLimit(choices, options.vertical, options.verticalLimit);
  if (choices.size.Set() && choices.size.height - strips <= 2 * choices.margin) {
    plan.refusal = "a title and footer " + std::to_string(strips) +
                   " pixels tall leave no room for a picture inside " + SizeName(choices.size);
  } else if (!choices.size.Set() && strips > 0 && limit > 0 &&
             options.vertical != (choices.wrap > 0) &&
             std::int64_t{strips} + 2 * std::int64_t{choices.margin} >= limit) {
    plan.refusal = "a title and footer " + std::to_string(strips) +
                   " pixels tall leave no room for a picture in a part of at most " +
                   std::to_string(limit) + " pixels";
  } else {
    PlaceAll(plan, sized, options, choices, room, captions, strips);
  }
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
