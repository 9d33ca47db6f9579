#pragma once
#include "join/plan/JoinRequest.h"
#include "join/plan/RunPlan.h"

namespace jx {

// The plan of a strip to slice: the layout without the parts the format's height or
// the longest part chosen would cut, since those bound the pieces instead.
LayoutOptions StripOptions(LayoutOptions options);
// A left-to-right strip is not cut at 16384 pixels either.
LayoutChoices StripChoices(LayoutChoices choices, bool vertical = true);

// Cuts each canvas of `run` (planned as one strip) into pieces of about choices.slice lines
// (rows down a vertical strip, columns along a horizontal one),
// each cut in a safe band where one lies within reach (see ChooseCuts): the strip is drawn once
// through `reading.pictures` to find them. Replaces run.files with the pieces and fills
// run.cuts; a piece is never longer than the format, the longest part chosen or the bytes a held
// part may take allow. Sets run.stopped when `reading.goOn` says no.
void SliceRun(RunPlan& run, const JoinRequest& request, const StitchReading& reading);

// The longest piece a sliced run of `run`'s format may write, `across` pixels across the strip.
std::int32_t LongestPiece(const RunPlan& run, const LayoutChoices& choices, std::int32_t across);

}  // namespace jx
