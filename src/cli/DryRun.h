#pragma once
#include <cstdio>
#include <string>

#include "cli/CliEvents.h"
#include "cli/CliOptions.h"
#include "join/plan/RunPlan.h"

namespace jx::cli {

// `text` as a JSON string with its quotes: quotes, backslashes and control characters escaped,
// and each byte that is not part of valid UTF-8 replaced by U+FFFD, so any path gives valid
// JSON.
std::string JsonString(const std::string& text);

// One line per output file: its name, WIDTHxHEIGHT, bits per pixel and pictures.
std::string DryRunLines(const RunPlan& run);

// The whole plan: every output file with its size and depth, every picture with its path, part
// (an index into "files", null when it is left out), position, size on the canvas and source
// crop, or the reason it is left out.
std::string DryRunJson(const RunPlan& run);

// Plans the run that `options` asks for and prints it to `out`, writing nothing. Refusals and
// the reports of unreadable pictures go through `events` as the run would make them; the answer
// is the exit status the run would have for its reading.
int DryRun(const CliOptions& options, CliEvents& events, std::FILE* out);

}  // namespace jx::cli
