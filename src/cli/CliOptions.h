#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "join/plan/JoinRequest.h"
#include "join/plan/LayoutChoices.h"

namespace jx::cli {

// Exit codes of juxtaplex-join.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStepFailed = 1;  // the run finished but some step failed
inline constexpr int kExitRefused = 2;     // bad usage, no files, no such folder
inline constexpr int kExitInterrupted = 130;

struct CliOptions {
  enum class Action { kJoin, kHelp, kVersion, kUsageError };
  Action action = Action::kJoin;
  std::string error;  // for kUsageError
  bool vertical = false;
  bool reduce = false;
  std::int32_t percent = 100;
  std::string folder = ".";
  std::string output;     // --output: the file to write, "-" for standard output
  std::string format;     // output extension; "" takes the first file's
  bool progress = true;   // a bar on a terminal; --quiet turns it off
  int quality = 85;       // JPEG and lossy WebP, 1 to 100
  bool lossless = false;  // WebP
  int threads = 0;        // --threads; 0: the cores the process may use
  LayoutChoices layout;   // --stitch sets layout.stitch
  // Plan the run and print it, writing nothing: a line per output file, or the plan as JSON.
  enum class DryRun { kNone, kLines, kJson };
  DryRun dryRun = DryRun::kNone;
  std::vector<std::string> files;
};

// Reads the arguments (without the program name). Lists named by --list are read as they come,
// "-" from `input`, so the files keep the order in which they were given.
CliOptions ParseCommandLine(const std::vector<std::string>& args, std::istream& input);

// The run the options ask for.
JoinRequest RequestFromOptions(const CliOptions& options);

// The folder the output goes into, which must exist.
std::string OutputFolderOf(const CliOptions& options);

// Why the run's output cannot go where it is asked to (the user's message: the folder is
// missing, or no file can be made in it), or "" when it can. Standard output needs no folder.
std::string OutputFolderRefusal(const CliOptions& options);

// Each FILE that is a folder replaced by the files of its tree, as a folder dropped on the
// window adds them: natural name order folder by folder, "~" names and hidden files left out.
void ExpandFolders(CliOptions& options);

// Why the layout choices cannot make this run's output (a message for the user), or "" when
// they can; decided from the names alone, before anything is read.
std::string LayoutRefusalFor(const CliOptions& options);

// The whole --help text.
std::string HelpText();

}  // namespace jx::cli
