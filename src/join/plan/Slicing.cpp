#include "join/plan/Slicing.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace jx {

namespace {

// More runs of pixels off its colour than a blank line keeps: frame lines, a scrollbar, a few
// outliers.
constexpr std::size_t kMaxRuns = 12;
// Lone outliers forgiven: one pixel in this many tested.
constexpr std::int32_t kOutlierShare = 512;

}  // namespace

LineScanner::LineScanner(std::int32_t width, int bytesPerPixel, std::int32_t tolerance,
                         std::int32_t ignore)
    : width_(std::max(width, 1)), bytes_(bytesPerPixel), tolerance_(tolerance) {
  from_ = ignore;
  to_ = width_ - ignore;
  if (from_ >= to_) from_ = 0, to_ = width_;  // a margin wider than the line tests it all
  const auto tested = static_cast<std::size_t>(to_ - from_) * static_cast<std::size_t>(bytes_);
  low_.assign(tested, 255);
  high_.assign(tested, 0);
}

bool LineScanner::Near(const std::uint8_t* a, const std::uint8_t* b) const {
  for (int k = 0; k < bytes_; ++k) {
    if (std::abs(int{a[k]} - int{b[k]}) > tolerance_) return false;
  }
  return true;
}

bool LineScanner::OffColour(const std::uint8_t* line, Span span, const std::uint8_t* colour,
                            std::vector<Run>& runs, std::int64_t& off) const {
  runs.clear();
  off = 0;
  bool few = true;
  for (std::int32_t x = span.from; x < span.to; ++x) {
    if (Near(line + static_cast<std::size_t>(x) * bytes_, colour)) continue;
    ++off;
    if (!few) continue;
    if (!runs.empty() && runs.back().from + runs.back().count == x) {
      ++runs.back().count;
    } else if (runs.size() < kMaxRuns) {
      runs.push_back({x, 1});
    } else {
      few = false;
    }
  }
  return few;
}

void LineScanner::Add(const std::uint8_t* const* lines, std::int32_t count, const Span* spans) {
  std::vector<Run> runs;
  for (std::int32_t i = 0; i < count; ++i, ++lines_) {
    const std::uint8_t* line = lines[i];
    Span span{from_, to_};
    if (spans) {
      span.from = std::clamp(spans[i].from, from_, to_);
      span.to = std::clamp(spans[i].to, span.from, to_);
      if (span.from == span.to) span = {from_, to_};  // nothing placed: the background line
    }
    // Columns that stay within the tolerance of themselves down the strip are left out later.
    for (std::int32_t x = span.from; x < span.to; ++x) {
      for (int k = 0; k < bytes_; ++k) {
        const std::size_t at = static_cast<std::size_t>(x - from_) * bytes_ + k;
        const std::uint8_t v = line[static_cast<std::size_t>(x) * bytes_ + k];
        low_[at] = std::min(low_[at], v);
        high_[at] = std::max(high_[at], v);
      }
    }
    // The line's colour is that of one of three of its pixels, so that a frame line at one end
    // or a figure in the middle does not hide it.
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    bool blank = false;
    const std::uint8_t* colour = nullptr;
    for (const std::int32_t x : {span.from, span.from + (span.to - span.from) / 2, span.to - 1}) {
      const std::uint8_t* candidate = line + static_cast<std::size_t>(x) * bytes_;
      std::int64_t off = 0;
      blank = OffColour(line, span, candidate, runs, off);
      least = std::min(least, off);
      if (blank) {
        colour = candidate;
        break;
      }
    }
    const std::int32_t y = lines_;
    const auto group = static_cast<std::size_t>(y / kGroup);
    if (least_.size() <= group) least_.push_back({y, least});
    if (least < least_[group].second) least_[group] = {y, least};
    if (!blank) continue;
    BandColour c;
    std::copy(colour, colour + bytes_, c.c);
    if (!stretches_.empty()) {
      Stretch& last = stretches_.back();
      if (last.end == y && last.runs == runs && Near(last.colour.c, c.c)) {
        ++last.end;
        continue;
      }
    }
    stretches_.push_back({y, y + 1, c, runs});
  }
}

std::vector<SafeBand> LineScanner::Bands(std::int32_t minLines) const {
  const std::int32_t tested = to_ - from_;
  std::vector<bool> constant(static_cast<std::size_t>(tested));
  for (std::int32_t x = 0; x < tested; ++x) {
    bool same = lines_ > 0;
    for (int k = 0; k < bytes_; ++k) {
      const std::size_t at = static_cast<std::size_t>(x) * bytes_ + k;
      same = same && high_[at] - low_[at] <= tolerance_;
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
