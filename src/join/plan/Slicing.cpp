#include "join/plan/Slicing.h"

#include "join/drawing/SideBySide.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

namespace jx {

namespace {

// Lone outliers forgiven: one pixel in this many tested.
constexpr std::int32_t kOutlierShare = 512;

}  // namespace

LineScanner::LineScanner(std::int32_t width, int bytesPerPixel, std::int32_t tolerance,
                         std::int32_t ignore, int slots)
    : width_(std::max(width, 1)), bytes_(bytesPerPixel), tolerance_(tolerance) {
  from_ = ignore;
  to_ = width_ - ignore;
  if (from_ >= to_) from_ = 0, to_ = width_;  // a margin wider than the line tests it all
  const auto tested = static_cast<std::size_t>(to_ - from_) * static_cast<std::size_t>(bytes_);
  slots_.resize(static_cast<std::size_t>(std::max(slots, 1)));
  for (Slot& slot : slots_) {
    slot.low.assign(tested, 255);
    slot.high.assign(tested, 0);
  }
  // Every line's first channel, for counting the pixels off a colour by their first byte.
  firsts_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytes_) + 4, 0);
  for (std::size_t i = 0; i < firsts_.size(); i += static_cast<std::size_t>(bytes_)) firsts_[i] = 1;
}

bool LineScanner::Near(const std::uint8_t* a, const std::uint8_t* b) const {
  for (int k = 0; k < bytes_; ++k) {
    if (std::abs(int{a[k]} - int{b[k]}) > tolerance_) return false;
  }
  return true;
}

namespace {

// Marks each byte of `bytes` off the same byte of `pattern` by more than `tolerance`; the loop is
// written for the vectoriser.
void MarkBytes(const std::uint8_t* __restrict bytes, const std::uint8_t* __restrict pattern,
               std::size_t n, std::uint8_t tolerance, std::uint8_t* __restrict marks) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = bytes[i], c = pattern[i];
    const auto d = static_cast<std::uint8_t>(v > c ? v - c : c - v);
    marks[i] = d > tolerance ? 1 : 0;
  }
}

// From marked bytes, the pixels of `bytesPerPixel` bytes with any byte marked: `marked` is 1 at
// the first byte of each, 0 elsewhere; `clear` is 0 at the first byte of each pixel not marked,
// 1 elsewhere; so memchr finds the next of either. Returns how many are marked. `firsts` is 1 at
// each pixel's first byte; `marks` reads a pixel's worth of bytes past `n`.
template <int Bytes>
std::int64_t MarkPixels(const std::uint8_t* __restrict marks, const std::uint8_t* __restrict firsts,
                        std::size_t n, std::uint8_t* __restrict marked,
                        std::uint8_t* __restrict clear) {
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t any = marks[i];
    for (int k = 1; k < Bytes; ++k) any |= marks[i + static_cast<std::size_t>(k)];
    const std::uint8_t first = firsts[i];
    marked[i] = any & first;
    clear[i] = any | (first ^ 1);
    total += marked[i];
  }
  return total;
}

// low = min(low, v), high = max(high, v), byte by byte; the three never overlap.
void SpreadBytes(const std::uint8_t* __restrict v, std::uint8_t* __restrict low,
                 std::uint8_t* __restrict high, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    low[k] = std::min(low[k], v[k]);
    high[k] = std::max(high[k], v[k]);
  }
}

}  // namespace

bool LineScanner::OffColour(const std::uint8_t* line, Span span, const std::uint8_t* colour,
                            Runs& runs, std::int64_t& off, Scratch& scratch) const {
  runs.count = 0;
  const auto n = static_cast<std::size_t>(std::max(span.to - span.from, 0));
  const auto b = static_cast<std::size_t>(bytes_);
  const std::size_t bytes = n * b;
  // The marks end in a pixel's worth of zeros, which the counting reads past the last pixel.
  if (scratch.marks.size() < bytes + b) scratch.marks.resize(bytes + b);
  if (scratch.pattern.size() < bytes) scratch.pattern.resize(bytes);
  std::uint8_t* pattern = scratch.pattern.data();
  std::uint8_t* marks = scratch.marks.data();
  // The colour repeated over the span, doubled each step.
  std::copy(colour, colour + std::min(b, bytes), pattern);
  for (std::size_t have = std::min(b, bytes); have < bytes; have *= 2) {
    std::memcpy(pattern + have, pattern, std::min(have, bytes - have));
  }
  const std::uint8_t* pixels = line + static_cast<std::size_t>(span.from) * b;
  MarkBytes(pixels, pattern, bytes, static_cast<std::uint8_t>(std::clamp(tolerance_, 0, 255)),
            marks);
  std::fill(marks + bytes, marks + bytes + b, std::uint8_t{0});
  if (scratch.marked.size() < bytes) scratch.marked.resize(bytes);
  if (scratch.clear.size() < bytes) scratch.clear.resize(bytes);
  std::uint8_t* marked = scratch.marked.data();
  std::uint8_t* clear = scratch.clear.data();
  off = bytes_ == 4 ? MarkPixels<4>(marks, firsts_.data(), bytes, marked, clear)
                    : MarkPixels<3>(marks, firsts_.data(), bytes, marked, clear);
  if (off == 0) return true;
  // The runs the marked pixels form, while they are few.
  std::size_t at = 0;  // a byte
  while (true) {
    const auto* next = static_cast<const std::uint8_t*>(std::memchr(marked + at, 1, bytes - at));
    if (!next) return true;
    if (runs.count == kMaxRuns) return false;
    const auto from = static_cast<std::size_t>(next - marked);
    const auto* stop = static_cast<const std::uint8_t*>(std::memchr(clear + from, 0, bytes - from));
    at = stop ? static_cast<std::size_t>(stop - clear) : bytes;
    runs.at[runs.count++] = {span.from + static_cast<std::int32_t>(from / b),
                             static_cast<std::int32_t>((at - from) / b)};
    if (at == bytes) return true;
  }
}

void LineScanner::Measure(const std::uint8_t* line, Span span, LineResult& result,
                          Scratch& scratch) const {
  // The line's colour is that of one of three of its pixels, so that a frame line at one end
  // or a figure in the middle does not hide it.
  result.least = std::numeric_limits<std::int64_t>::max();
  result.blank = false;
  for (const std::int32_t x : {span.from, span.from + (span.to - span.from) / 2, span.to - 1}) {
    const std::uint8_t* candidate = line + static_cast<std::size_t>(x) * bytes_;
    std::int64_t off = 0;
    result.blank = OffColour(line, span, candidate, result.runs, off, scratch);
    result.least = std::min(result.least, off);
    if (result.blank) {
      std::copy(candidate, candidate + bytes_, result.colour.c);
      return;
    }
  }
}

LineScanner::Span LineScanner::Tested(const Span* spans, std::int32_t i) const {
  Span span{from_, to_};
  if (spans) {
    span.from = std::clamp(spans[i].from, from_, to_);
    span.to = std::clamp(spans[i].to, span.from, to_);
    if (span.from == span.to) span = {from_, to_};  // nothing placed: the background line
  }
  return span;
}

void LineScanner::Spread(const std::uint8_t* const* lines, std::int32_t first, std::int32_t last,
                         const Span* spans, Slot& slot) {
  // Columns that stay within the tolerance of themselves down the strip are left out later.
  for (std::int32_t i = first; i < last; ++i) {
    const Span span = Tested(spans, i);
    if (span.from >= span.to) continue;
    const auto n = static_cast<std::size_t>(span.to - span.from) * static_cast<std::size_t>(bytes_);
    const auto at = static_cast<std::size_t>(span.from - from_) * static_cast<std::size_t>(bytes_);
    SpreadBytes(lines[i] + static_cast<std::size_t>(span.from) * bytes_, slot.low.data() + at,
                slot.high.data() + at, n);
  }
}

void LineScanner::Add(const std::uint8_t* const* lines, std::int32_t count, const Span* spans,
                      SideBySide* workers) {
  if (count <= 0) return;
  results_.resize(static_cast<std::size_t>(count));
  // Lines are measured in slices side by side, each slice widening its own columns' spread; what
  // follows from one line to the next is then taken in order.
  constexpr std::int32_t kFewestLines = 16;
  const auto tasks = static_cast<std::int32_t>(std::clamp<std::size_t>(
      static_cast<std::size_t>(count / kFewestLines), 1, workers ? slots_.size() : 1));
  const auto task = [&](std::size_t t) {
    const auto k = static_cast<std::int32_t>(t);
    const std::int32_t first = k * count / tasks, last = (k + 1) * count / tasks;
    Slot& slot = slots_[t];
    for (std::int32_t i = first; i < last; ++i) {
      Measure(lines[i], Tested(spans, i), results_[static_cast<std::size_t>(i)], slot.scratch);
    }
    Spread(lines, first, last, spans, slot);
  };
  if (tasks > 1) {
    workers->Run(static_cast<std::size_t>(tasks), task);
  } else {
    task(0);
  }
  for (std::int32_t i = 0; i < count; ++i, ++lines_) {
    const LineResult& r = results_[static_cast<std::size_t>(i)];
    const std::int32_t y = lines_;
    const auto group = static_cast<std::size_t>(y / kGroup);
    if (least_.size() <= group) least_.push_back({y, r.least});
    if (r.least < least_[group].second) least_[group] = {y, r.least};
    if (!r.blank) continue;
    const std::span<const Run> runs(r.runs.at.data(), r.runs.count);
    if (!stretches_.empty()) {
      Stretch& last = stretches_.back();
      if (last.end == y && std::ranges::equal(last.runs, runs) && Near(last.colour.c, r.colour.c)) {
        ++last.end;
        continue;
      }
    }
    stretches_.push_back({y, y + 1, r.colour, {runs.begin(), runs.end()}});
  }
}

std::vector<SafeBand> LineScanner::Bands(std::int32_t minLines) const {
  const std::int32_t tested = to_ - from_;
  // The slices' spreads, together.
  std::vector<std::uint8_t> low = slots_[0].low, high = slots_[0].high;
  for (std::size_t t = 1; t < slots_.size(); ++t) {
    SpreadBytes(slots_[t].low.data(), low.data(), high.data(), low.size());
    SpreadBytes(slots_[t].high.data(), low.data(), high.data(), low.size());
  }
  std::vector<bool> constant(static_cast<std::size_t>(tested));
  for (std::int32_t x = 0; x < tested; ++x) {
    bool same = lines_ > 0;
    for (int k = 0; k < bytes_; ++k) {
      const std::size_t at = static_cast<std::size_t>(x) * bytes_ + k;
      same = same && high[at] - low[at] <= tolerance_;
    }
    constant[static_cast<std::size_t>(x)] = same;
  }
  const std::int64_t forgiven = tested / kOutlierShare;
  const auto blank = [&](const Stretch& s) {
    std::int64_t lone = 0;
    for (const Run& run : s.runs) {
      std::int32_t drawn = 0;
      for (std::int32_t x = run.from; x < run.from + run.count; ++x) {
        drawn += constant[static_cast<std::size_t>(x - from_)] ? 0 : 1;
      }
      if (drawn > 1) return false;  // more than a lone outlier
      lone += drawn;
    }
    return lone <= forgiven;
  };
  std::vector<SafeBand> bands;
  std::optional<SafeBand> open;
  const auto close = [&] {
    if (open && open->Lines() >= minLines) bands.push_back(*open);
    open.reset();
  };
  for (const Stretch& s : stretches_) {
    if (!blank(s)) {
      close();
      continue;
    }
    if (open && open->end == s.start && Near(open->colour.c, s.colour.c)) {
      open->end = s.end;
      continue;
    }
    close();
    open = SafeBand{s.start, s.end, s.colour};
  }
  close();
  return bands;
}

std::int32_t LineScanner::LeastDrawn(std::int32_t first, std::int32_t last) const {
  std::int32_t best = -1;
  std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
  const std::int32_t g0 = std::max(first, 0) / kGroup;
  const auto g1 = static_cast<std::int32_t>(
      std::min<std::int64_t>(last / kGroup, static_cast<std::int64_t>(least_.size()) - 1));
  for (std::int32_t g = g0; g <= g1; ++g) {
    const auto& [line, off] = least_[static_cast<std::size_t>(g)];
    if (line < first || line > last || off >= fewest) continue;
    best = line;
    fewest = off;
  }
  return best >= 0 ? best : first + (last - first) / 2;
}

ColumnScanner::ColumnScanner(std::int32_t width, std::int32_t height, int bytesPerPixel,
                             std::int32_t tolerance, std::int32_t ignore)
    : width_(std::max(width, 1)), bytes_(bytesPerPixel), tolerance_(tolerance) {
  from_ = ignore;
  to_ = height - ignore;
  if (from_ >= to_) from_ = 0, to_ = height;  // a margin taller than the strip tests it all
  spans_.assign(static_cast<std::size_t>(width_), Span{from_, to_});
  chosen_.assign(static_cast<std::size_t>(width_), false);
  const auto values = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytes_);
  low_.assign(values, 255);
  high_.assign(values, 0);
  allLow_ = low_;
  allHigh_ = high_;
  rowLow_.resize(static_cast<std::size_t>(bytes_));
  rowHigh_.resize(static_cast<std::size_t>(bytes_));
}

void ColumnScanner::TestRows(std::int32_t x, Span span) {
  if (x < 0 || x >= width_ || span.from >= span.to) return;
  const std::int32_t from = std::clamp(span.from, from_, to_);
  const std::int32_t to = std::clamp(span.to, from, to_);
  if (from == to) return;  // within the margins: the whole column stays tested
  // Pictures stacked in one column (grid rows) are tested from the first to the last.
  Span& s = spans_[static_cast<std::size_t>(x)];
  const bool first = !chosen_[static_cast<std::size_t>(x)];
  chosen_[static_cast<std::size_t>(x)] = true;
  s = first ? Span{from, to} : Span{std::min(s.from, from), std::max(s.to, to)};
}

void ColumnScanner::Add(const std::uint8_t* const* rows, std::int32_t top, std::int32_t count) {
  const auto b = static_cast<std::size_t>(bytes_);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t y = top + i;
    if (y < from_ || y >= to_) continue;
    const std::uint8_t* row = rows[i];
    // A row the same along the whole strip (a frame line) is left out.
    std::copy(row, row + b, rowLow_.begin());
    std::copy(row, row + b, rowHigh_.begin());
    for (std::int32_t x = 1; x < width_; ++x) {
      for (std::size_t k = 0; k < b; ++k) {
        const std::uint8_t v = row[static_cast<std::size_t>(x) * b + k];
        rowLow_[k] = std::min(rowLow_[k], v);
        rowHigh_[k] = std::max(rowHigh_[k], v);
      }
    }
    bool constant = true;
    for (std::size_t k = 0; k < b; ++k) {
      constant = constant && rowHigh_[k] - rowLow_[k] <= tolerance_;
    }
    if (constant) {
      BandColour c;
      for (std::size_t k = 0; k < b; ++k) {
        c.c[k] = static_cast<std::uint8_t>((int{rowLow_[k]} + int{rowHigh_[k]}) / 2);
      }
      constant_.push_back({y, c});
    }
    for (std::int32_t x = 0; x < width_; ++x) {
      const Span& s = spans_[static_cast<std::size_t>(x)];
      if (y < s.from || y >= s.to) continue;
      const std::size_t at = static_cast<std::size_t>(x) * b;
      for (std::size_t k = 0; k < b; ++k) {
        allLow_[at + k] = std::min(allLow_[at + k], row[at + k]);
        allHigh_[at + k] = std::max(allHigh_[at + k], row[at + k]);
      }
      if (constant) continue;
      for (std::size_t k = 0; k < b; ++k) {
        low_[at + k] = std::min(low_[at + k], row[at + k]);
        high_[at + k] = std::max(high_[at + k], row[at + k]);
      }
    }
  }
}

bool ColumnScanner::Blank(std::int32_t x) {
  const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes_);
  const auto within = [&](const std::vector<std::uint8_t>& low,
                          const std::vector<std::uint8_t>& high) {
    for (int k = 0; k < bytes_; ++k) {
      if (int{high[at + k]} - int{low[at + k]} > tolerance_) return false;
    }
    return true;
  };
  if (within(allLow_, allHigh_)) return true;
  if (!within(low_, high_)) return false;
  if (high_[at] < low_[at]) return true;  // every row constant: nothing is drawn across
  // The constant rows off the column's colour, as for the column before when that had the same
  // colour and rows.
  const Span& s = spans_[static_cast<std::size_t>(x)];
  const BandColour colour = ColourOf(x);
  if (!memo_ || memo_->span.from != s.from || memo_->span.to != s.to ||
      !(memo_->colour == colour)) {
    std::int64_t off = 0;
    for (const ConstantRow& row : constant_) {
      if (row.y < s.from || row.y >= s.to) continue;
      for (int k = 0; k < bytes_; ++k) {
        if (std::abs(int{row.colour.c[k]} - int{colour.c[k]}) > tolerance_) {
          ++off;
          break;
        }
      }
    }
    memo_ = Memo{s, colour, off};
  }
  return 4 * memo_->off <= s.to - s.from;
}

BandColour ColumnScanner::ColourOf(std::int32_t x) const {
  BandColour c;
  const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes_);
  // The colour of the rows not constant, where any is.
  const bool some = high_[at] >= low_[at];
  const std::vector<std::uint8_t>& low = some ? low_ : allLow_;
  const std::vector<std::uint8_t>& high = some ? high_ : allHigh_;
  for (int k = 0; k < bytes_; ++k) {
    // A column with no row tested has no colour of its own.
    c.c[k] = high[at + k] < low[at + k]
                 ? std::uint8_t{0}
                 : static_cast<std::uint8_t>((int{low[at + k]} + int{high[at + k]}) / 2);
  }
  return c;
}

std::vector<SafeBand> ColumnScanner::Bands(std::int32_t minLines) {
  std::vector<SafeBand> bands;
  std::optional<SafeBand> open;
  const auto near = [&](const BandColour& a, const BandColour& b) {
    for (int k = 0; k < bytes_; ++k) {
      if (std::abs(int{a.c[k]} - int{b.c[k]}) > tolerance_) return false;
    }
    return true;
  };
  const auto close = [&] {
    if (open && open->Lines() >= minLines) bands.push_back(*open);
    open.reset();
  };
  for (std::int32_t x = 0; x < width_; ++x) {
    if (!Blank(x)) {
      close();
      continue;
    }
    const BandColour c = ColourOf(x);
    if (open && near(open->colour, c)) {
      open->end = x + 1;
      continue;
    }
    close();
    open = SafeBand{x, x + 1, c};
  }
  close();
  return bands;
}

std::int32_t ColumnScanner::LeastDrawn(std::int32_t first, std::int32_t last) const {
  first = std::clamp(first, 0, width_ - 1);
  last = std::clamp(last, first, width_ - 1);
  std::int32_t best = first;
  int fewest = std::numeric_limits<int>::max();
  for (std::int32_t x = first; x <= last; ++x) {
    const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes_);
    int spread = 0;
    for (int k = 0; k < bytes_; ++k) spread += std::max(0, int{high_[at + k]} - int{low_[at + k]});
    if (spread < fewest) best = x, fewest = spread;
  }
  return best;
}

std::vector<SliceCut> ChooseCuts(
    std::int32_t lines, std::int32_t target, std::int32_t hardMax,
    const std::vector<SafeBand>& bands,
    const std::function<std::int32_t(std::int32_t, std::int32_t)>& leastDrawn) {
  std::vector<SliceCut> cuts;
  if (target <= 0 || lines <= 0) return cuts;
  hardMax = hardMax > 0 ? hardMax : std::numeric_limits<std::int32_t>::max();
  const std::int64_t reach = std::max<std::int64_t>(target / 4, 0);
  const std::int64_t shortest = (std::int64_t{target} * 3 + 9) / 10;  // a tail shorter joins
  // The band whose middle lies in [lo, hi] nearest `aim`; on a tie, the wider.
  const auto nearest = [&](std::int64_t lo, std::int64_t hi, std::int64_t aim) -> const SafeBand* {
    const SafeBand* best = nullptr;
    std::int64_t bestDistance = 0;
    // The bands are in order: start from the first whose middle may reach lo.
    auto it = std::lower_bound(bands.begin(), bands.end(), lo,
                               [](const SafeBand& b, std::int64_t at) { return b.end <= at; });
    for (; it != bands.end() && it->start <= hi; ++it) {
      const std::int64_t m = it->Middle();
      if (m < lo || m > hi) continue;
      const std::int64_t d = std::abs(m - aim);
      if (!best || d < bestDistance || (d == bestDistance && it->Lines() > best->Lines())) {
        best = &*it;
        bestDistance = d;
      }
    }
    return best;
  };
  std::int64_t pos = 0;
  while (true) {
    const std::int64_t rest = lines - pos;
    const std::int64_t upper = std::min<std::int64_t>(target + reach, hardMax);
    if (rest <= upper) break;
    const std::int64_t aim = pos + target;
    std::int64_t lo = pos + std::max<std::int64_t>(target - reach, 1);
    std::int64_t hi = pos + upper;
    lo = std::min(lo, hi);
    // Leave a last piece long enough to stand on its own when the window allows.
    const std::int64_t tailBound = lines - shortest;
    const std::int64_t hiTail = tailBound >= lo ? std::min(hi, tailBound) : hi;
    const SafeBand* band = nearest(lo, hiTail, aim);
    // Wider, but never to a piece shorter than a tail may be.
    if (!band) {
      band = nearest(pos + std::min(shortest, lo - pos),
                     pos + std::min<std::int64_t>(hardMax, rest - 1), aim);
    }
    SliceCut cut;
    if (band) {
      cut.line = band->Middle();
      cut.band = *band;
    } else {
      cut.line = leastDrawn(static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hiTail));
    }
    if (lines - cut.line < shortest && rest <= hardMax) break;
    cuts.push_back(cut);
    pos = cut.line;
  }
  return cuts;
}

}  // namespace jx
