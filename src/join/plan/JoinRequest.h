#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "join/output/OutputFormat.h"
#include "join/plan/LayoutChoices.h"

namespace jx {

// Everything one run is asked to make, as one value: each front end builds it from its own
// controls or flags, and the run, the dry run and the preview all read it.
struct JoinRequest {
  std::vector<std::string> inputs;  // picture paths, in order
  bool vertical = false;
  bool reduced = false;
  std::int32_t percent = 100;  // read only when reduced
  LayoutChoices choices;       // alignment, gaps, background, grid, parts, stitching
  // The single output's path; numbered parts are named from it (<base>-1.<ext>, ...).
  std::string outputFile;
  // The format by its extension ("png"); "" takes the extension of outputFile.
  std::string format;
  int quality = kJpegQuality;  // JPEG and lossy WebP, JPEG XL, AVIF and HEIC
  bool lossless = false;       // WebP, JPEG XL, AVIF and HEIC
  // The one part goes to standard output instead of outputFile (which names it in messages).
  bool toStandardOutput = false;
  // A map of where each picture sits, written with the output and put in place with it; "" for
  // none. Its form is the one the choices name, else the one its extension names.
  std::string mapFile;
  // The threads the run may use (see ShareThreads); 0: the cores the process may use.
  int threads = 0;
};

// The format the request writes.
OutputKind OutputKindOf(const JoinRequest& request);

}  // namespace jx
