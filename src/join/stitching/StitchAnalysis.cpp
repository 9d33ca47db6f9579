#include "join/stitching/StitchAnalysis.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "join/drawing/ThreadBudget.h"
#include "platform/core/Cores.h"

namespace jx {

namespace {

// Root-mean-square difference per byte up to which two lines are the same picture content:
// above the noise of two JPEG captures at quality 75 placed differently on its blocks (up to
// about 18 on text next to a fixed bar), below a line of text against blank space (about 28 at
// 2 % of the line in ink) or against other text (60 and more).
constexpr float kLineTolerance = 20.0f;
// The same for one segment of a line alone: a line of a log table that differs from another
// only by two digits stays within kLineTolerance over its whole length, not in the segment
// that holds the digits.
constexpr float kSegmentTolerance = 40.0f;
// The same for two lines of one colour each: JPEG keeps one colour within a few levels.
constexpr float kPlainTolerance = 6.0f;
// Profiles of the same content differ by compression noise only; this only narrows the places
// that are compared on the pixels.
constexpr int kProfileTolerance = 10;
// A line whose segments are plain and within this many levels of each other is one colour.
constexpr int kPlainRange = 6;

// Lines of an overlap that are not plain and differ from a neighbour (not the inside of a box):
// fewer leave the match to chance.
constexpr std::int32_t kMinEvidence = 8;

// Plain lines that look alike, this many together, could be the overlap: too many for the gap
// between two paragraphs.
constexpr std::int32_t kMinBlankSeam = 24;

// Pairs of lines compared at most: this many always (pictures of 4096 lines), more for pictures
// with as many pixels.
constexpr std::uint64_t kFreeLinePairs = std::uint64_t{1} << 24;
constexpr std::uint64_t kLinePairsPerPixel = 8;

// Candidate overlaps compared on the pixels before the pair is given up as undecided.
constexpr std::size_t kMaxChecked = 16;

// Lines of other content in the two pictures that show the page is not where a run puts it: a
// line or two deep in a fade, all but gone in the noise of compression, may not match.
constexpr std::int32_t kMinOtherLines = 4;

// Blank seams looked into before the pair is given up as undecided: each stretch of blank lines
// gives one at every shift within its length, and most are ruled out on the profiles alone.
constexpr std::size_t kMaxBlankChecked = 1024;

// Segments of a line of a bar that may change while the bar stays in place: a clock.
constexpr int kBarChangedSegments = 2;

// A run of lines of the second picture that shows again in the first `shift` lines further
// on: lines [lo, hi) of the second are lines [lo + shift, hi + shift) of the first.
struct Run {
  std::int32_t shift = 0;
  std::int32_t lo = 0;
  std::int32_t hi = 0;
  std::int32_t evidence = 0;
  double error = 0;
};

// Scrollbars and other strips along the edges that change while the page scrolls: positions at
// either end of the lines that rarely change from one line to the next in both pictures (a
// track, a thumb, a blank margin), up to an eighth of the line each. Leaving a blank margin
// out costs nothing; text changes on every line of it.
LineSpan CompareSpan(const StitchPicture& a, const StitchPicture& b) {
  const std::int32_t length = a.LineLength();
  const std::uint32_t rareA = static_cast<std::uint32_t>(std::max(16, a.Lines() / 32));
  const std::uint32_t rareB = static_cast<std::uint32_t>(std::max(16, b.Lines() / 32));
  const auto rare = [&](std::int32_t x) {
    return a.Crossings(x) <= rareA && b.Crossings(x) <= rareB;
  };
  const std::int32_t limit = std::min(length / 8, EdgeReach(length));
  LineSpan span;
  span.to = length;
  while (span.from < limit && rare(span.from)) ++span.from;
  while (length - span.to < limit && rare(span.to - 1)) --span.to;
  span.firstSegment = 0;
  while (StitchSegmentStart(span.firstSegment, length) < span.from) ++span.firstSegment;
  span.endSegment = kStitchSegments;
  while (StitchSegmentStart(span.endSegment, length) > span.to) --span.endSegment;
  if (span.endSegment - span.firstSegment < kStitchSegments / 2) {
    span = LineSpan{0, length, 0, kStitchSegments};
  }
  return span;
}

// The two pictures' lines as the pair compares them: over the span only.
class PairLines {
 public:
  PairLines(const StitchPicture& a, const StitchPicture& b, const LineSpan& span)
      : a_(a), b_(b), span_(span) {
    std::uint32_t mask = 0;
    for (int s = span.firstSegment; s < span.endSegment; ++s) {
      mask |= 1u << s;
      used_[s] = 1;
    }
    mask_ = mask;
    weightB_.resize(static_cast<std::size_t>(b.Lines()));
    for (std::int32_t y = 0; y < b.Lines(); ++y) {
      // A line pins the shift when it differs from one of its neighbours: a line drawn twice
      // (a picture at twice the scale) does, the inside of a box does not.
      const bool pins =
          (b.Steps(y) & mask) != 0 || (y + 1 < b.Lines() && (b.Steps(y + 1) & mask) != 0);
      weightB_[static_cast<std::size_t>(y)] = pins && !Plain(b, y, mask) ? 1 : 0;
    }
  }

  // Line la of the first and lb of the second look alike.
  bool Close(std::int32_t la, std::int32_t lb) const {
    const std::uint8_t* p = a_.Profile(la);
    const std::uint8_t* q = b_.Profile(lb);
    // Without branches: the compiler compares all segments at once.
    int far = 0;
    for (int s = 0; s < kStitchSegments; ++s) {
      const int d = p[s] - q[s];
      far |= ((d > kProfileTolerance) | (d < -kProfileTolerance)) & used_[s];
    }
    return far == 0;
  }
  // Line la of the first and lb of the second look alike but for a few segments (a clock in a
  // bar).
  bool NearlyClose(std::int32_t la, std::int32_t lb) const {
    const std::uint8_t* p = a_.Profile(la);
    const std::uint8_t* q = b_.Profile(lb);
    int far = 0;
    for (int s = 0; s < kStitchSegments; ++s) {
      const int d = p[s] - q[s];
      far += ((d > kProfileTolerance) | (d < -kProfileTolerance)) & used_[s];
    }
    return far <= kBarChangedSegments;
  }
  // 1 for a line of the second that is evidence: not plain, and unlike a neighbour.
  std::int32_t Weight(std::int32_t lb) const { return weightB_[static_cast<std::size_t>(lb)]; }
  bool PlainA(std::int32_t la) const { return Plain(a_, la, mask_); }
  bool PlainB(std::int32_t lb) const { return Plain(b_, lb, mask_); }

 private:
  bool Plain(const StitchPicture& p, std::int32_t line, std::uint32_t mask) const {
    if ((p.PlainSegments(line) & mask) != mask) return false;
    const std::uint8_t* profile = p.Profile(line);
    const auto [low, high] =
        std::minmax_element(profile + span_.firstSegment, profile + span_.endSegment);
    return *high - *low <= kPlainRange;
  }

  const StitchPicture& a_;
  const StitchPicture& b_;
  LineSpan span_;
  int used_[kStitchSegments] = {};  // 1 for the segments compared
  std::uint32_t mask_ = 0;          // the same as bits
  std::vector<std::int32_t> weightB_;
};

// The mean of `errors` when all are within the line tolerance.
std::optional<double> MeanIfAllPass(const std::vector<float>& errors) {
  double total = 0;
  for (const float e : errors) {
    if (!(e <= kLineTolerance)) return std::nullopt;
    total += e;
  }
  return errors.empty() ? 0.0 : total / static_cast<double>(errors.size());
}

}  // namespace

std::string StitchOutcomeText(StitchOutcome outcome, bool vertical) {
  switch (outcome) {
    case StitchOutcome::kStitched:
      return "stitched";
    case StitchOutcome::kDifferentSize:
      return vertical ? "different widths" : "different heights";
    case StitchOutcome::kNoOverlap:
      return "no overlap found";
    case StitchOutcome::kAmbiguous:
      return "the overlap is ambiguous (blank space or a repeating pattern)";
    case StitchOutcome::kNothingScrolled:
      return "nothing scrolled between them";
    case StitchOutcome::kFixedSide:
      return vertical ? "a sidebar stays in place while the page scrolls"
                      : "a bar stays in place while the page scrolls sideways";
    case StitchOutcome::kUnreadable:
      return "a picture could not be read";
  }
  return {};
}

namespace {

// The page moved by some shift between the pictures: line y of the second shows what line
// y + shift of the first showed. For every shift the runs of lines that look alike over `span`
// are found; a run counts when the lines of the second above it and those of the first below
// it (the bars, the shadows under them, a clock in a bar, a bar that changed its size) mostly
// stay in place, and when it holds enough evidence. The runs with most evidence are compared
// on the pixels, and the best one is taken unless another shift fits all of its lines as well.
StitchPair AnalyseOver(const StitchPicture& a, const StitchPicture& b, const LineSpan& span) {
  StitchPair pair;
  const std::int32_t na = a.Lines();
  const std::int32_t nb = b.Lines();
  const std::int32_t shortest = std::min(na, nb);
  const PairLines lines(a, b, span);

  // changedTop[k]: lines among the first k that differ between the two at the same place;
  // changedBottom[k] likewise among the last k, the pictures aligned at their ends. Lines past
  // the shorter picture count as changed.
  std::vector<std::int32_t> changedTop(static_cast<std::size_t>(shortest) + 1, 0);
  std::vector<std::int32_t> changedBottom(static_cast<std::size_t>(shortest) + 1, 0);
  for (std::int32_t k = 0; k < shortest; ++k) {
    const auto at = static_cast<std::size_t>(k);
    changedTop[at + 1] = changedTop[at] + (lines.Close(k, k) ? 0 : 1);
    changedBottom[at + 1] = changedBottom[at] + (lines.Close(na - 1 - k, nb - 1 - k) ? 0 : 1);
  }
  const auto changed = [&](const std::vector<std::int32_t>& counts, std::int32_t k) {
    return k <= shortest ? counts[static_cast<std::size_t>(k)] : counts.back() + k - shortest;
  };
  // The lines beside a run: those of the second above it, those of the first below it.
  const std::int32_t maxChanged = std::max(24, shortest / 4);
  const auto barsBeside = [&](const Run& r, std::int32_t allowed) {
    return changed(changedTop, r.lo) <= allowed &&
           changed(changedBottom, na - r.hi - r.shift) <= allowed;
  };

  // Every line the two share at a run's shift that lies outside the run must be accounted for,
  // outward from the run to the edge (up the second, down the first): first lines that match
  // or that one picture shows shaded (a bar's shadow), then the bar, which stays in place in
  // both. A line of the page that shows other content in the two pictures before lines of a
  // bar that stay in place means the run is some other place that looks alike (a repeated
  // message header): the page between the run and the bar would be lost.
  // `strict`: the lines outside the run are all alike or the bars: a run of blank lines could
  // be the overlap only where it fills the space between the bars.
  const auto accounted = [&](const Run& r, bool strict) {
    // Lines k = 0, 1, ... out from the run: line a0 + step k of the first shows the page that
    // line b0 + step k of the second shows; `place` lines further on in the first than in the
    // second, both show what stays in place. `count` lines of the first are looked at.
    const auto outward = [&](std::int32_t a0, std::int32_t b0, std::int32_t step,
                             std::int32_t count, std::int32_t place) {
      // The lines both show, compared on the pixels at once.
      const std::int32_t shared = std::min(count, step < 0 ? b0 + 1 : nb - b0);
      if (strict) {
        // Every line alike or staying in place: the profiles rule out most places before the
        // pixels are read.
        for (std::int32_t k = 0; k < count; ++k) {
          const std::int32_t la = a0 + step * k, lb = b0 + step * k;
          const std::int32_t fa = step < 0 ? lb : la, fb = step < 0 ? lb : la - place;
          if (!(k < shared && (lines.Close(la, lb) || (lines.PlainA(la) && lines.PlainB(lb)))) &&
              !(fa >= 0 && fa < na && fb >= 0 && fb < nb && lines.NearlyClose(fa, fb))) {
            return false;
          }
        }
      }
      const std::int32_t fromA = step < 0 ? a0 - shared + 1 : a0;
      const std::int32_t fromB = step < 0 ? b0 - shared + 1 : b0;
      const std::vector<float> match =
          LineErrors(a, b, fromA, fromB, shared, span, kSegmentTolerance);
      const std::vector<float> shade = ShadeErrors(a, b, fromA, fromB, shared, span);
      // Strictly, the lines at the same place are compared on the pixels too: pale colours of
      // about one brightness look alike in the profiles.
      std::vector<float> still;
      std::int32_t stillFrom = 0;
      if (strict) {
        std::int32_t lo = step < 0 ? b0 - count + 1 : a0, hi = step < 0 ? b0 + 1 : a0 + count;
        lo = std::max({lo, 0, place});
        hi = std::min({hi, na, nb + place});
        if (hi > lo) still = LineErrors(a, b, lo, lo - place, hi - lo, span, kSegmentTolerance);
        stillFrom = lo;
      }
      const auto stays = [&](std::int32_t fa) {
        const auto at = static_cast<std::size_t>(fa - stillFrom);
        return !strict || (fa >= stillFrom && at < still.size() && still[at] <= kLineTolerance);
      };
      bool outer = false;
      std::int32_t other = 0;
      for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t la = a0 + step * k, lb = b0 + step * k;
        bool same = false;
        if (k < shared) {
          const auto at = static_cast<std::size_t>(step < 0 ? shared - 1 - k : k);
          // Strictly, lines of one colour match only as closely as one colour compresses: a
          // pale band of another colour is within the tolerance for lines of text.
          const float tolerance =
              strict && lines.PlainA(la) && lines.PlainB(lb) ? kPlainTolerance : kLineTolerance;
          same = match[at] <= tolerance || shade[at] <= kLineTolerance;
        }
        if (!outer && same) continue;
        outer = true;
        // The lines at the same place in both (aligned at the start above the run, at the end
        // below it).
        const std::int32_t fa = step < 0 ? lb : la, fb = step < 0 ? lb : la - place;
        if (fa >= 0 && fa < na && fb >= 0 && fb < nb && lines.NearlyClose(fa, fb) && stays(fa)) {
          if (other >= kMinOtherLines && !lines.PlainA(fa)) return false;
          continue;
        }
        if (strict && !same) return false;
        // Content against content: a line blank in one (not yet shown, faded out) proves
        // nothing either way.
        if (!same && k < shared && !lines.PlainA(la) && !lines.PlainB(lb)) ++other;
      }
      return true;
    };
    return outward(r.lo - 1 + r.shift, r.lo - 1, -1, r.lo, 0) &&
           outward(r.hi + r.shift, r.hi, 1, na - r.hi - r.shift, na - nb);
  };

  std::vector<Run> candidates;
  std::vector<Run> blankSeams;  // plain lines alone, right between the bars, look alike
  for (std::int32_t shift = 1; shift < na; ++shift) {
    const std::int32_t end = std::min(nb, na - shift);
    Run best{shift, 0, 0, -1};
    std::int32_t y = 0;
    while (y < end) {
      if (!lines.Close(y + shift, y)) {
        ++y;
        continue;
      }
      Run run{shift, y, y, 0};
      while (y < end && lines.Close(y + shift, y)) run.evidence += lines.Weight(y++);
      run.hi = y;
      if (run.evidence >= kMinEvidence) {
        if (run.evidence > best.evidence && barsBeside(run, maxChanged)) best = run;
      } else if (run.hi - run.lo >= kMinBlankSeam && barsBeside(run, maxChanged)) {
        blankSeams.push_back(run);
      }
    }
    if (best.evidence >= kMinEvidence) candidates.push_back(best);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Run& x, const Run& y) { return x.evidence > y.evidence; });

  // The candidates on the pixels, most evidence first; a run keeps its longest stretch of
  // passing lines. Checking stops when no unchecked candidate could do better.
  std::optional<Run> found;
  std::size_t checked = 0;
  for (const Run& c : candidates) {
    if (found && found->evidence >= c.evidence) break;
    if (checked++ == kMaxChecked) {
      pair.outcome = StitchOutcome::kAmbiguous;
      return pair;
    }
    const std::vector<float> errors =
        LineErrors(a, b, c.lo + c.shift, c.lo, c.hi - c.lo, span, kSegmentTolerance);
    std::int32_t i = 0;
    const auto count = static_cast<std::int32_t>(errors.size());
    while (i < count) {
      if (!(errors[static_cast<std::size_t>(i)] <= kLineTolerance)) {
        ++i;
        continue;
      }
      Run part{c.shift, c.lo + i, 0, 0};
      double total = 0;
      for (; i < count && errors[static_cast<std::size_t>(i)] <= kLineTolerance; ++i) {
        part.evidence += lines.Weight(c.lo + i);
        total += errors[static_cast<std::size_t>(i)];
      }
      part.hi = c.lo + i;
      part.error = total / (part.hi - part.lo);
      if (part.evidence >= kMinEvidence && (!found || part.evidence > found->evidence) &&
          barsBeside(part, maxChanged) && accounted(part, false)) {
        found = part;
      }
    }
  }

  // Whether the second shows the same as the first, line for line, over lines [lo, hi) of the
  // second moved by `shift`, about as closely as the found overlap.
  const auto fits = [&](std::int32_t shift, std::int32_t lo, std::int32_t hi,
                        const LineSpan& over) {
    for (std::int32_t y = lo; y < hi; ++y) {
      if (!lines.Close(y + shift, y)) return false;
    }
    const auto mean =
        MeanIfAllPass(LineErrors(a, b, lo + shift, lo, hi - lo, over, kSegmentTolerance));
    return mean && (!found || *mean <= found->error + std::max(0.5, found->error));
  };

  if (!found) {
    if (na == nb && fits(0, 0, na, span)) {
      // The same lines at the same places. When a strip along the edges (a scrollbar's thumb)
      // moved, the page did scroll, by some number of identical lines.
      const bool strips = span.from > 0 || span.to < a.LineLength();
      pair.outcome = strips && !fits(0, 0, na, LineSpan{0, a.LineLength()})
                         ? StitchOutcome::kAmbiguous
                         : StitchOutcome::kNothingScrolled;
      return pair;
    }
    // Blank lines that look alike leave the overlap undecided only where the rest of what the
    // two share fits them too; elsewhere (the bands of a picture at other places) they show
    // that nothing of the page matches.
    std::stable_sort(blankSeams.begin(), blankSeams.end(),
                     [](const Run& x, const Run& y) { return x.hi - x.lo > y.hi - y.lo; });
    // Blank lines alike as blank lines are, within a few levels, but for a few at the ends that
    // the faint end of a shadow may touch.
    const auto blankAlike = [&](const Run& r) {
      const std::vector<float> errors =
          LineErrors(a, b, r.lo + r.shift, r.lo, r.hi - r.lo, span, kSegmentTolerance);
      const auto alike =
          std::count_if(errors.begin(), errors.end(), [](float e) { return e <= kPlainTolerance; });
      return 4 * alike >= 3 * static_cast<std::ptrdiff_t>(errors.size());
    };
    const bool undecided = blankSeams.size() > kMaxBlankChecked ||
                           std::any_of(blankSeams.begin(), blankSeams.end(), [&](const Run& r) {
                             return blankAlike(r) && accounted(r, true);
                           });
    pair.outcome = undecided ? StitchOutcome::kAmbiguous : StitchOutcome::kNoOverlap;
    return pair;
  }

  // Another shift (none at all among them) that fits every line of the found overlap that it
  // covers, with evidence of its own: the lines repeat, and the place is a guess.
  const std::int32_t footer = na - found->hi - found->shift;
  for (std::int32_t shift = 0; shift < na; ++shift) {
    if (shift == found->shift) continue;
    const std::int32_t hi = std::min({found->hi + found->shift - shift, nb - footer, na - shift});
    std::int32_t evidence = 0;
    for (std::int32_t y = found->lo; y < hi && evidence < kMinEvidence; ++y) {
      evidence += lines.Weight(y);
    }
    if (evidence >= kMinEvidence && fits(shift, found->lo, hi, span)) {
      pair.outcome = StitchOutcome::kAmbiguous;
      return pair;
    }
  }

  // The pictures meet in the middle of the overlap: the lines at its ends may still be touched
  // by a bar's shadow, too faintly to tell.
  const std::int32_t cut = found->lo + std::max(1, (found->hi - found->lo) / 2);
  pair.header = found->lo;
  pair.overlap = cut - found->lo;
  pair.footer = na - cut - found->shift;
  pair.outcome = StitchOutcome::kStitched;
  return pair;
}

// The segments at the start and at the end of the span that show the same in both pictures at
// the same place on nearly every line: a sidebar that stays while the page scrolls beside it
// (or a blank margin). Without them, and without the segment that holds the sidebar's edge,
// the rest of the span; nothing when no segment stays or too few would be left.
std::optional<LineSpan> BesideFixedSides(const StitchPicture& a, const StitchPicture& b,
                                         const LineSpan& span) {
  const std::int32_t shortest = std::min(a.Lines(), b.Lines());
  const auto fixed = [&](int s) {
    std::int32_t same = 0;
    for (std::int32_t y = 0; y < shortest; ++y) {
      same += std::abs(a.Profile(y)[s] - b.Profile(y)[s]) <= kProfileTolerance ? 1 : 0;
    }
    return same >= shortest - shortest / 50;
  };
  int first = span.firstSegment;
  int end = span.endSegment;
  while (first < end && fixed(first)) ++first;
  if (first == end) return std::nullopt;  // everything stays: nothing to leave out
  while (end > first && fixed(end - 1)) --end;
  // A blank margin stays in place too; a sidebar shows something: lines that are not plain in
  // the segments that stay.
  std::uint32_t still = 0;
  for (int s = span.firstSegment; s < first; ++s) still |= 1u << s;
  for (int s = end; s < span.endSegment; ++s) still |= 1u << s;
  std::int32_t shown = 0;
  for (std::int32_t y = 0; y < shortest && shown < kMinEvidence; ++y) {
    shown += (a.PlainSegments(y) & still) != still ? 1 : 0;
  }
  if (shown < kMinEvidence) return std::nullopt;
  if (first > span.firstSegment) ++first;
  if (end < span.endSegment) --end;
  if ((first == span.firstSegment && end == span.endSegment) || end - first < kStitchSegments / 4) {
    return std::nullopt;
  }
  const std::int32_t length = a.LineLength();
  return LineSpan{StitchSegmentStart(first, length), StitchSegmentStart(end, length), first, end};
}

}  // namespace

StitchPair AnalysePair(const StitchPicture& a, const StitchPicture& b) {
  if (a.LineLength() != b.LineLength() || a.Vertical() != b.Vertical()) {
    return StitchPair{StitchOutcome::kDifferentSize};
  }
  // Every line of one is compared with every line of the other: for long, thin pictures that
  // would take time out of proportion to their pixels, so such a pair is not looked into.
  const auto linePairs =
      static_cast<std::uint64_t>(a.Lines()) * static_cast<std::uint64_t>(b.Lines());
  const auto pixels =
      static_cast<std::uint64_t>(a.LineLength()) *
      (static_cast<std::uint64_t>(a.Lines()) + static_cast<std::uint64_t>(b.Lines()));
  if (linePairs > std::max(kFreeLinePairs, kLinePairsPerPixel * pixels)) {
    return StitchPair{StitchOutcome::kNoOverlap};
  }
  const LineSpan span = CompareSpan(a, b);
  const StitchPair pair = AnalyseOver(a, b, span);
  if (pair.outcome != StitchOutcome::kNoOverlap && pair.outcome != StitchOutcome::kAmbiguous) {
    return pair;
  }
  // A sidebar that stays in place keeps the lines from matching anywhere. Crops cannot take it
  // out of the page, so the pair is left as it is, but the reason is told.
  const std::optional<LineSpan> beside = BesideFixedSides(a, b, span);
  if (beside && AnalyseOver(a, b, *beside).Stitched()) {
    return StitchPair{StitchOutcome::kFixedSide};
  }
  return pair;
}

namespace {

// The pictures of a list measured, and each neighbouring pair compared, on a few threads: the
// caller's thread opens the pictures in order and lets them in while the memory allows, and
// takes tasks itself while it waits; the other threads take tasks as they come. A picture goes
// once both its pairs are compared. Each pair's result depends on its two pictures alone, so
// the order the tasks run in changes nothing.
class ParallelAnalysis {
 public:
  ParallelAnalysis(const std::vector<OpenRowsFunction>& pictures, bool vertical,
                   std::size_t holdLimit, const StitchWork& work, StitchAnalysis& analysis)
      : pictures_(pictures),
        vertical_(vertical),
        holdLimit_(holdLimit),
        inFlightLimit_(static_cast<std::size_t>(std::max(work.threads, 1)) + 2),
        lookAheadBytes_(work.lookAheadBytes),
        analysis_(analysis),
        slots_(pictures.size()) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].uses = (i > 0 ? 1 : 0) + (i + 1 < slots_.size() ? 1 : 0);
    }
    const auto helpers = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(work.threads, 1)) - 1, pictures.size());
    try {
      for (std::size_t t = 0; t < helpers; ++t) helpers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The threads only share the work: the caller's takes what the system gave none of.
    }
  }

  ~ParallelAnalysis() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    helpers_.clear();  // joins them
  }
  ParallelAnalysis(const ParallelAnalysis&) = delete;
  ParallelAnalysis& operator=(const ParallelAnalysis&) = delete;

  void Run(const std::function<bool()>& goOn) {
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
      if (goOn && !goOn()) break;
      std::unique_ptr<platform::PictureRows> rows;
      std::size_t cost = 0;
      std::optional<RuntimeError> error;
      try {
        rows = pictures_[i]();
        if (rows)
          cost = StitchPicture::MemoryFor(rows->Info().width, rows->Info().height, holdLimit_);
      } catch (...) {
        error = AsRuntimeError(std::current_exception());
      }
      std::unique_lock lock(mutex_);
      if (error) {
        analysis_.errors[i] = std::move(error);
        Finished(i);
        continue;
      }
      while (!Admits(cost)) Help(lock);
      ++inFlight_;
      inFlightBytes_ += cost;
      slots_[i].cost = cost;
      slots_[i].admitted = true;
      measures_.push_back({i, std::move(rows)});
      ++pending_;
      changed_.notify_one();
    }
    std::unique_lock lock(mutex_);
    while (pending_ > 0) Help(lock);
  }

 private:
  struct Slot {
    std::unique_ptr<StitchPicture> picture;
    bool finished = false;  // measured, or found unreadable
    bool admitted = false;  // counted in what is in flight
    int uses = 0;           // pairs not yet compared that it belongs to
    std::size_t cost = 0;
  };
  struct Measure {
    std::size_t index;
    std::unique_ptr<platform::PictureRows> rows;
  };

  bool Admits(std::size_t cost) const {
    return inFlight_ < 2 ||
           (inFlight_ < inFlightLimit_ && inFlightBytes_ + cost <= lookAheadBytes_);
  }

  // Runs a task while there is one, else waits for a change; the lock is held on entry and
  // exit.
  void Help(std::unique_lock<std::mutex>& lock) {
    if (!TakeTask(lock)) changed_.wait(lock);
  }

  void Work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) Help(lock);
  }

  // Pairs first: each one compared lets pictures go.
  bool TakeTask(std::unique_lock<std::mutex>& lock) {
    if (!pairs_.empty()) {
      const std::size_t i = pairs_.front();
      pairs_.pop_front();
      const StitchPicture& first = *slots_[i].picture;
      const StitchPicture& second = *slots_[i + 1].picture;
      lock.unlock();
      StitchPair pair;
      try {
        pair = AnalysePair(first, second);
      } catch (...) {
        // A picture changed or failed while it was read again: joined as it is.
        pair = StitchPair{StitchOutcome::kUnreadable};
      }
      lock.lock();
      analysis_.pairs[i] = pair;
      Used(i);
      Used(i + 1);
      Done();
      return true;
    }
    if (!measures_.empty()) {
      Measure task = std::move(measures_.front());
      measures_.pop_front();
      lock.unlock();
      std::unique_ptr<StitchPicture> picture;
      std::optional<RuntimeError> error;
      try {
        picture = std::make_unique<StitchPicture>(pictures_[task.index], std::move(task.rows),
                                                  vertical_, holdLimit_);
      } catch (...) {
        error = AsRuntimeError(std::current_exception());
      }
      lock.lock();
      Slot& slot = slots_[task.index];
      slot.picture = std::move(picture);
      if (error) {
        analysis_.errors[task.index] = std::move(error);
        Release(slot);
      }
      Finished(task.index);
      Done();
      return true;
    }
    return false;
  }

  void Done() {
    --pending_;
    changed_.notify_all();
  }

  // Picture i is measured or unreadable: each pair it forms with a neighbour that is too gets
  // compared, or is left unreadable.
  void Finished(std::size_t i) {
    slots_[i].finished = true;
    if (i > 0 && slots_[i - 1].finished) Pair(i - 1);
    if (i + 1 < slots_.size() && slots_[i + 1].finished) Pair(i);
  }

  void Pair(std::size_t i) {
    if (slots_[i].picture && slots_[i + 1].picture) {
      pairs_.push_back(i);
      ++pending_;
      changed_.notify_one();
      return;
    }
    analysis_.pairs[i].outcome = StitchOutcome::kUnreadable;
    Used(i);
    Used(i + 1);
  }

  void Used(std::size_t i) {
    if (--slots_[i].uses == 0) {
      slots_[i].picture.reset();
      Release(slots_[i]);
    }
  }

  void Release(Slot& slot) {
    if (!slot.admitted) return;
    slot.admitted = false;
    --inFlight_;
    inFlightBytes_ -= slot.cost;
  }

  const std::vector<OpenRowsFunction>& pictures_;
  const bool vertical_;
  const std::size_t holdLimit_;
  const std::size_t inFlightLimit_;
  const std::size_t lookAheadBytes_;
  StitchAnalysis& analysis_;

  std::mutex mutex_;
  std::condition_variable changed_;  // a task queued or done, or the end
  std::vector<Slot> slots_;
  std::deque<Measure> measures_;
  std::deque<std::size_t> pairs_;  // pairs[i] to compare: both pictures are measured
  std::size_t pending_ = 0;        // tasks queued or running
  std::size_t inFlight_ = 0;       // pictures let in and not yet gone
  std::size_t inFlightBytes_ = 0;  // what they take
  bool stopping_ = false;
  std::vector<std::jthread> helpers_;
};

}  // namespace

int StitchThreads(int threads) {
  return ShareThreads(threads).threads;
}

StitchAnalysis AnalyseStitching(const std::vector<OpenRowsFunction>& pictures, bool vertical,
                                std::size_t holdLimit, const std::function<bool()>& goOn,
                                const StitchWork& work) {
  StitchAnalysis analysis;
  analysis.errors.resize(pictures.size());
  if (pictures.size() > 1) analysis.pairs.resize(pictures.size() - 1);
  ParallelAnalysis(pictures, vertical, holdLimit, work, analysis).Run(goOn);
  return analysis;
}

}  // namespace jx
