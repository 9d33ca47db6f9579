#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "join/output/OutputFormat.h"
#include "join/plan/JoinRequest.h"
#include "join/plan/LayoutChoices.h"

namespace jx::options {

// Everything the options of a run set, front end or not: the command line fills it from its
// arguments, the window from its stored settings. The defaults are a plain join.
struct RunOptions {
  bool vertical = false;
  bool reduce = false;
  std::int32_t percent = 100;
  std::string folder = ".";
  std::string output;    // the file to write, "-" for standard output
  std::string format;    // output extension; "" takes the first file's
  bool progress = true;  // a bar on a terminal
  int quality = kJpegQuality;
  bool lossless = false;
  LayoutChoices layout;
  std::string mapFile;  // a map of the output to write with it, "" for none
  int threads = 0;      // 0: the cores the process may use
  // Plan the run and print it, writing nothing: a line per output file, or the plan as JSON.
  enum class DryRun { kNone, kLines, kJson };
  DryRun dryRun = DryRun::kNone;
  // Every folder of the tree that holds pictures is a chapter, joined on its own.
  bool each = false;
  std::vector<std::string> files;
};

}  // namespace jx::options
