#pragma once
#include <optional>
#include <string>

#include "join/plan/RunPlan.h"

namespace jx {

// `text` as a JSON string with its quotes: quotes, backslashes and control characters escaped,
// and each byte that is not part of valid UTF-8 replaced by U+FFFD, so any path gives valid
// JSON.
std::string JsonString(const std::string& text);

// The whole plan as JSON: every output file with its size and depth, every picture with its
// path, part (an index into "files", null when it is left out), position, size on the canvas
// and source crop, or the reason it is left out. The dry run prints it; a map written by the
// run holds it.
std::string PlanJson(const RunPlan& run);

// "#RRGGBB" (with alpha, "#RRGGBBAA") of a blank band's colour, as the plan names it.
std::string BandColourName(const BandColour& colour, bool alpha);

// The chosen form, else the one the map's extension names (.css), else JSON.
MapFormat MapFormatOf(const std::string& path, std::optional<MapFormat> chosen);
std::optional<MapFormat> ParseMapFormat(const std::string& text);  // json, css, texturepacker
std::string MapFormatName(MapFormat format);

// The map the window writes beside `outputFile`: its name with .css, or .json.
std::string MapBeside(const std::string& outputFile, MapFormat format);

// Why `format` cannot describe the run, as a message for the user, or "": CSS and texture maps
// describe one picture.
std::string MapRefusal(const RunPlan& run, MapFormat format);

// The map of `run` in `format`; "" and the reason in `refusal` when the form cannot describe it.
std::string MapText(const RunPlan& run, MapFormat format, std::string& refusal);

}  // namespace jx
