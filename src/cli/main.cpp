// juxtaplex-join: the join engine from the command line.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliEvents.h"
#include "cli/CliOptions.h"
#include "cli/DryRun.h"
#include "cli/EachChapter.h"
#include "cli/OptionTexts.h"
#include "join/Join.h"
#include "join/host/StartJoining.h"
#include "join/options/OptionTable.h"
#include "join/plan/PathNames.h"
#include "platform/core/BuildSettings.h"

namespace {

std::atomic<bool> gStop{false};

// The signals that end a run: an interrupt, a kill, a closed terminal, a quit key. Each
// removes the partial file the run was writing.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The first asks the run to stop at its next safe point; a second one ends the program at once.
extern "C" void OnInterrupt(int) {
  gStop.store(true);
  for (const int s : kStopSignals) std::signal(s, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
  using jx::cli::CliOptions;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CliOptions options = jx::cli::ParseCommandLine(args, std::cin);
  switch (options.action) {
    case CliOptions::Action::kHelp:
      std::fputs(jx::cli::HelpText().c_str(), stdout);
      return jx::cli::kExitOk;
    case CliOptions::Action::kCompletion:
      std::fputs(jx::cli::CompletionScript(options.shell).c_str(), stdout);
      return jx::cli::kExitOk;
    case CliOptions::Action::kVersion:
      std::printf("juxtaplex-join %s\n", jx::settings::kVersion);
      return jx::cli::kExitOk;
    case CliOptions::Action::kUsageError:
      std::fprintf(stderr, "juxtaplex-join: %s\nTry 'juxtaplex-join %s' for more.\n",
                   options.error.c_str(), jx::options::HelpFlag().c_str());
      return jx::cli::kExitRefused;
    case CliOptions::Action::kJoin:
      break;
  }
  if (options.each) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    return jx::cli::RunChapters(options, gStop);
  }
  jx::cli::ExpandFolders(options);
  if (const std::string refusal = jx::cli::LayoutRefusalFor(options); !refusal.empty()) {
    std::fprintf(stderr, "juxtaplex-join: %s\n", refusal.c_str());
    return jx::cli::kExitRefused;
  }

  if (const std::string note = jx::CaptionFontNote(options.layout.captions); !note.empty()) {
    std::fprintf(stderr, "juxtaplex-join: %s\n", note.c_str());
  }

  const jx::JoinRequest request = jx::cli::RequestFromOptions(options);
  if (options.dryRun != CliOptions::DryRun::kNone) {
    jx::cli::CliEvents events(request, stdout, stderr, false);
    return jx::cli::DryRun(options, events, stdout);
  }

  // One short run: freed pictures are kept for the next one instead of being handed back to
  // the system and faulted in again, page by page.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);

  // A signal the caller ignores (nohup, a background job) stays ignored.
  for (const int s : kStopSignals) {
    if (std::signal(s, OnInterrupt) == SIG_IGN) std::signal(s, SIG_IGN);
  }
  const bool bar = options.progress && ::isatty(STDERR_FILENO) == 1;
  // With the picture on standard output, the names written and "Done." go with the messages.
  jx::cli::CliEvents events(request, request.toStandardOutput ? stderr : stdout, stderr, bar);
  if (options.files.empty()) {
    events.Message(jx::kNoFilesMessage);
    return jx::cli::kExitRefused;
  }
  if (const std::string refusal = jx::cli::OutputFolderRefusal(options); !refusal.empty()) {
    events.Message(refusal);
    return jx::cli::kExitRefused;
  }
  const jx::JoinResult result = jx::Join(request, events, [] { return gStop.load(); });
  if (!result.refusal.empty()) {
    events.Message("juxtaplex-join: " + result.refusal);
    return jx::cli::kExitRefused;
  }
  if (result.refusedParts > 1) {
    events.Message("juxtaplex-join: the result would be cut into " +
                   std::to_string(result.refusedParts) + " parts; standard output takes one (see " +
                   jx::options::PartOptionsHint() + ")");
    return jx::cli::kExitRefused;
  }
  if (result.stopped) {
    events.Message("juxtaplex-join: interrupted");
    return jx::cli::kExitInterrupted;
  }
  const std::string notDone = jx::NotDoneMessage(result.filesWritten.size(),
                                                 static_cast<std::size_t>(result.writeFailures));
  if (notDone.empty()) {
    events.Done();
  } else {
    events.Message(notDone);
  }
  return events.ReportCount() > 0 || !notDone.empty() ? jx::cli::kExitStepFailed : jx::cli::kExitOk;
}
