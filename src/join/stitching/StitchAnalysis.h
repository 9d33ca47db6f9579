#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "join/stitching/StitchPicture.h"
#include "platform/core/RuntimeError.h"

namespace jx {

// What the analysis found for two neighbouring pictures.
enum class StitchOutcome {
  kStitched,
  kDifferentSize,    // widths (up and down) or heights (sideways) differ
  kNoOverlap,        // no scrolled line of the first shows again in the second
  kAmbiguous,        // several overlaps fit, or only plain or repeating lines would decide
  kNothingScrolled,  // nothing but fixed lines: the pictures show the same
  kUnreadable,       // one of the two could not be read
  kFixedSide,        // a sidebar (a bar, sideways) stays in place beside the scrolled page
};

// Counted in lines: rows up and down, columns sideways.
struct StitchPair {
  StitchOutcome outcome = StitchOutcome::kNoOverlap;
  std::int32_t header = 0;   // lines of the second at its start (top or left) that bars take
  std::int32_t footer = 0;   // lines of the first at its end (bottom or right) that it gives up
  std::int32_t overlap = 0;  // lines of the second after its header that the first keeps
  bool Stitched() const { return outcome == StitchOutcome::kStitched; }
  bool operator==(const StitchPair&) const = default;
};

// Why a pair was not stitched, in plain words: "different widths", "no overlap found".
std::string StitchOutcomeText(StitchOutcome outcome, bool vertical);

// The fixed lines and the overlap of two pictures, one after the other in scrolling order. The
// page's shift between them is the one whose lines match over the longest run with the most
// lines that are not plain, with mostly unchanged lines beside it (bars, the shadows under
// them, a clock in a bar); the header is the lines of the second above that run, the footer
// the lines of the first below the middle of it, where the two meet. Strips along the ends of
// the lines that change while the page scrolls (scrollbars) are left out of the comparisons.
// A shift is taken only when lines that are not plain decide it and no other shift fits the
// whole overlap about as well. Lines match when their difference, over the whole line and
// over each part of it, stays within the noise of lossy compression.
StitchPair AnalysePair(const StitchPicture& first, const StitchPicture& second);

struct StitchAnalysis {
  std::vector<StitchPair> pairs;                    // pairs[i]: pictures i and i + 1
  std::vector<std::optional<RuntimeError>> errors;  // per picture: why it could not be read
};

// Pixels of one picture kept in memory for its comparisons; a larger one is read again.
inline constexpr std::size_t kStitchHoldLimit = std::size_t{64} << 20;

// What the pictures being measured and compared at once may take together by default (see
// StitchPicture::MemoryFor): ten 1920 x 1080 captures.
inline constexpr std::size_t kStitchLookAheadBytes = std::size_t{64} << 20;

// The threads the analysis measures and compares pictures on: the whole of the run's budget
// `threads` (see ShareThreads; 0: every core the process may use), as it runs before anything
// is drawn.
int StitchThreads(int threads = 0);

// How the analysis shares its work: the threads it runs on, and what the pictures being
// measured and compared at once may take together (two are always let in, so that each pair
// can be compared).
struct StitchWork {
  int threads = StitchThreads();
  std::size_t lookAheadBytes = kStitchLookAheadBytes;
};

// Every neighbouring pair of a list, reading each picture once (and again for comparisons only
// when it passes `holdLimit`). Pictures are measured and pairs compared side by side as `work`
// allows (so `pictures` are called from several threads at once); the result is the same
// however the work is shared. A picture that cannot be read leaves its error and its pairs
// kUnreadable. `goOn`, when given, is asked (on the caller's thread) before each picture is
// opened; once it says no the analysis ends there, leaving the rest unstitched.
StitchAnalysis AnalyseStitching(const std::vector<OpenRowsFunction>& pictures, bool vertical,
                                std::size_t holdLimit = kStitchHoldLimit,
                                const std::function<bool()>& goOn = {},
                                const StitchWork& work = {});

}  // namespace jx
