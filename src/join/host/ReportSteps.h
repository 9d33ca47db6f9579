#pragma once
#include "join/JoinEvents.h"

namespace jx {

// The error report's location for the failures of a run, and the line number each stage of it
// reports at, as users have long known them. Only the front ends read these: the
// engine reports stages.
inline constexpr const char* kJoinLocation = "modJoinImages.JoinImages";

// The line of `diagnostic` in a run laid out vertically or not.
int JoinStepOf(const Diagnostic& diagnostic, bool vertical);

// Lines of the run's own handling around the engine.
namespace join_step {
inline constexpr int kOutputName = 104;
inline constexpr int kReadOptions = 196;
inline constexpr int kReadPercent = 194;
inline constexpr int kCountItems = 182;
inline constexpr int kProgress = 188;
inline constexpr int kNotStitched = 199;
}  // namespace join_step

// Lines of the "Start Joining" request (reported under kRequestLocation).
namespace request_step {
inline constexpr int kCheckList = 100;
inline constexpr int kCheckFolder = 102;
inline constexpr int kBusy = 104;
inline constexpr int kFormName = 106;
inline constexpr int kReadVertical = 108;
inline constexpr int kJoinVertical = 110;
inline constexpr int kReadHorizontal = 112;
inline constexpr int kJoinHorizontal = 114;
inline constexpr int kIdle = 116;
inline constexpr int kIdleProgress = 118;
inline constexpr int kEnd = 126;
inline constexpr int kRefuseFolder = 128;
inline constexpr int kRefuseEmptyList = 130;
}  // namespace request_step

}  // namespace jx
