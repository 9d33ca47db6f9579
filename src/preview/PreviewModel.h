#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "join/output/OutputFormat.h"
#include "join/plan/RunPlan.h"

namespace jx::preview {

// A picture the run will leave out, marked where it would have gone: on part `canvas` at
// (x, y), or on no part (canvas -1) when nothing is placed.
struct LeftOut {
  std::size_t index = 0;  // into the list
  std::int32_t canvas = -1;
  std::int32_t x = 0, y = 0;
  std::int32_t length = 0;  // across the layout: the neighbour's row (column) extent
  std::string reason;       // as the run reports it
};

// Everything the preview shows: the plan, and the words about it.
struct PreviewSummary {
  RunPlan run;
  std::string title;                   // "Preview: 12032 × 4096, 15668 × 4000"
  std::string totals;                  // "7 pictures, 2 files"
  std::vector<std::string> fileLines;  // one per output file: name, size, depth, format, count
  std::vector<std::string> warnings;   // each in full, for the details list
  std::string warningLine;  // all of them in one line, with counts ("40 pictures left out, …")
  std::vector<LeftOut> leftOut;
  Rgba background = kDefaultBackground;  // what shows between and around the pictures
  bool stopped = false;                  // the stitching analysis was told to stop: no plan
};

// The name users know a format by: "BMP", "JPEG", "PNG", "GIF", "WebP".
std::string FormatName(OutputKind kind);

// Plans the run the window would start and says what it will make: the files with their sizes,
// depths and formats, the totals, and warnings for parts cut by a limit, pictures left out
// (with the reason the run would report), outputs too large for their format, and neighbours
// a stitching run joins as they are. A stitching run reads the pictures as the run does, through
// `stitching` (the files when its `open` is not set).
PreviewSummary MakePreview(const JoinRequest& request, const ProbeFunction& probe,
                           const StitchReading& stitching = {});

}  // namespace jx::preview
