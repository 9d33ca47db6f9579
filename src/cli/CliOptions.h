#pragma once
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "join/options/OptionTable.h"
#include "join/options/RunOptions.h"
#include "join/plan/JoinRequest.h"
#include "join/plan/LayoutChoices.h"

namespace jx::cli {

// Exit codes of juxtaplex-join.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStepFailed = 1;  // the run finished but some step failed
inline constexpr int kExitRefused = 2;     // bad usage, no files, no such folder
inline constexpr int kExitInterrupted = 130;

struct CliOptions : options::RunOptions {
  enum class Action { kJoin, kHelp, kVersion, kCompletion, kUsageError };
  Action action = Action::kJoin;
  std::string error;  // for kUsageError
  std::string shell;  // for kCompletion
};

// Reads the arguments (without the program name). Lists of files are read where they are named,
// "-" from `input`, so the files keep the order in which they were given.
// `table` is the options it knows (tests give one of their own).
CliOptions ParseCommandLine(const std::vector<std::string>& args, std::istream& input,
                            std::span<const options::Option> table = options::TheOptions());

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

}  // namespace jx::cli
