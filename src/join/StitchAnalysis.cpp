#include "join/StitchAnalysis.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace jx {

namespace {

// Root-mean-square difference per byte up to which two lines are the same picture content:
// above the noise of two JPEG captures at quality 75 placed differently on its blocks (up to
// about 18 on text next to a fixed bar), below a line of text against blank space (about 28 at
// 2 % of the line in ink) or against other text (60 and more).
constexpr float kLineTolerance = 20.0f;
// Fixed lines next to scrolled ones share JPEG blocks with content that differs between the
// captures, which moves them further; taking a line of content for a fixed one costs nothing,
// as the overlap is then found below it.
constexpr float kFixedTolerance = 24.0f;
constexpr int kFixedSignatureTolerance = 10;

// Lines of an overlap that are not plain: fewer leave the match to chance.
constexpr std::int32_t kMinEvidence = 4;

// The first lines of the second picture that are not plain decide where it joins the first.
constexpr std::size_t kAnchors = 8;

// Offsets whose anchors all fit; more mean a repeating pattern, not a place.
constexpr std::size_t kMaxCandidates = 64;

struct Candidate {
  std::int32_t overlap = 0;
  double error = 0;
};

// The length of the longest run of lines that pass, from the start.
std::int32_t PassingPrefix(const std::vector<float>& errors, float tolerance) {
  std::int32_t n = 0;
  while (n < static_cast<std::int32_t>(errors.size()) &&
         errors[static_cast<std::size_t>(n)] <= tolerance) {
    ++n;
  }
  return n;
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
    case StitchOutcome::kUnreadable:
      return "a picture could not be read";
  }
  return {};
}

StitchPair AnalysePair(const StitchPicture& a, const StitchPicture& b) {
  StitchPair pair;
  if (a.LineLength() != b.LineLength() || a.Vertical() != b.Vertical()) {
    pair.outcome = StitchOutcome::kDifferentSize;
    return pair;
  }
  const std::int32_t na = a.Lines();
  const std::int32_t nb = b.Lines();
  const std::int32_t shortest = std::min(na, nb);

  // Fixed lines. The header's pixels are compared from the top until a line differs; the
  // footer's run is bounded by the signatures, whose pixels are then compared.
  const std::int32_t header =
      PassingPrefix(LineErrors(a, b, 0, 0, shortest, kFixedTolerance), kFixedTolerance);
  std::int32_t footer = 0;
  while (footer < shortest - header &&
         SignaturesClose(a.Signature(na - 1 - footer), b.Signature(nb - 1 - footer),
                         kFixedSignatureTolerance)) {
    ++footer;
  }
  if (footer > 0) {
    const std::vector<float> errors =
        LineErrors(a, b, na - footer, nb - footer, footer, std::numeric_limits<float>::max());
    std::int32_t kept = 0;
    while (kept < footer &&
           errors[static_cast<std::size_t>(footer - 1 - kept)] <= kFixedTolerance) {
      ++kept;
    }
    footer = kept;
  }
  pair.header = header;
  pair.footer = footer;

  // The scrolled lines of each: [header, lines - footer).
  const std::int32_t sa = na - header - footer;
  const std::int32_t sb = nb - header - footer;
  if (sa <= 0 || sb <= 0) {
    pair.outcome = StitchOutcome::kNothingScrolled;
    return pair;
  }

  // evidence[j]: lines among the second's first j scrolled ones that are not plain.
  std::vector<std::int32_t> evidence(static_cast<std::size_t>(sb) + 1, 0);
  for (std::int32_t j = 0; j < sb; ++j) {
    evidence[static_cast<std::size_t>(j) + 1] =
        evidence[static_cast<std::size_t>(j)] + (b.Plain(header + j) ? 0 : 1);
  }
  std::vector<std::int32_t> anchors;
  for (std::int32_t j = 0; j < sb && anchors.size() < kAnchors; ++j) {
    if (!b.Plain(header + j)) anchors.push_back(j);
  }
  if (evidence.back() < kMinEvidence) {
    pair.outcome = StitchOutcome::kAmbiguous;
    return pair;
  }

  // The second's scrolled line 0 placed at the first's scrolled line d, largest overlap first.
  // An overlap with few lines that are not plain would be decided by chance or by blank lines
  // alone, so it is not tried.
  std::vector<std::int32_t> offsets;
  for (std::int32_t d = std::max(0, sa - sb); d < sa; ++d) {
    const std::int32_t overlap = sa - d;
    if (evidence[static_cast<std::size_t>(overlap)] < kMinEvidence) break;
    bool fits = true;
    for (const std::int32_t j : anchors) {
      if (j >= overlap) break;
      if (!SignaturesClose(a.Signature(header + d + j), b.Signature(header + j))) {
        fits = false;
        break;
      }
    }
    if (!fits) continue;
    if (offsets.size() == kMaxCandidates) {
      pair.outcome = StitchOutcome::kAmbiguous;
      return pair;
    }
    offsets.push_back(d);
  }

  std::vector<Candidate> found;
  for (const std::int32_t d : offsets) {
    const std::int32_t overlap = sa - d;
    bool fits = true;
    for (std::int32_t i = 0; i < overlap && fits; ++i) {
      fits = SignaturesClose(a.Signature(header + d + i), b.Signature(header + i));
    }
    if (!fits) continue;
    const std::vector<float> errors = LineErrors(a, b, header + d, header, overlap, kLineTolerance);
    if (PassingPrefix(errors, kLineTolerance) != overlap) continue;
    double total = 0;
    for (const float e : errors) total += e;
    found.push_back({overlap, total / overlap});
  }
  if (found.empty()) {
    // Blank lines ending the first and starting the second may well be the overlap, but
    // nothing tells how many.
    const bool blankSeam = a.Plain(header + sa - 1) && b.Plain(header) &&
                           SignaturesClose(a.Signature(header + sa - 1), b.Signature(header));
    pair.outcome = blankSeam ? StitchOutcome::kAmbiguous : StitchOutcome::kNoOverlap;
    return pair;
  }
  std::sort(found.begin(), found.end(),
            [](const Candidate& x, const Candidate& y) { return x.error < y.error; });
  // Another overlap about as good as the best is a pattern that repeats: no guess.
  if (found.size() > 1 && found[1].error <= found[0].error + std::max(0.5, found[0].error)) {
    pair.outcome = StitchOutcome::kAmbiguous;
    return pair;
  }
  pair.overlap = found[0].overlap;
  pair.outcome = StitchOutcome::kStitched;
  return pair;
}

StitchAnalysis AnalyseStitching(const std::vector<OpenRowsFunction>& pictures, bool vertical,
                                std::size_t holdLimit, const std::function<bool()>& goOn) {
  StitchAnalysis analysis;
  analysis.errors.resize(pictures.size());
  if (pictures.size() > 1) analysis.pairs.resize(pictures.size() - 1);
  std::unique_ptr<StitchPicture> previous;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (goOn && !goOn()) break;
    std::unique_ptr<StitchPicture> current;
    try {
      current = std::make_unique<StitchPicture>(pictures[i], vertical, holdLimit);
    } catch (...) {
      analysis.errors[i] = AsRuntimeError(std::current_exception());
    }
    if (i > 0) {
      StitchPair& pair = analysis.pairs[i - 1];
      pair.outcome = StitchOutcome::kUnreadable;
      if (previous && current) {
        try {
          pair = AnalysePair(*previous, *current);
        } catch (...) {
          // A picture changed or failed while it was read again: joined as it is.
          pair = StitchPair{StitchOutcome::kUnreadable};
        }
      }
    }
    previous = std::move(current);
  }
  return analysis;
}

}  // namespace jx
