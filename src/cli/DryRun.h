#pragma once
#include <cstdio>
#include <string>

#include "cli/CliEvents.h"
#include "cli/CliOptions.h"
#include "join/plan/RunPlan.h"

namespace jx::cli {

// One line per output file: its name, WIDTHxHEIGHT, bits per pixel and pictures.
std::string DryRunLines(const RunPlan& run);

// Plans the run that `options` asks for and prints it to `out`, writing nothing. Refusals and
// the reports of unreadable pictures go through `events` as the run would make them; the answer
// is the exit status the run would have for its reading.
int DryRun(const CliOptions& options, CliEvents& events, std::FILE* out);

}  // namespace jx::cli
