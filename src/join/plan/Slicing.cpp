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
