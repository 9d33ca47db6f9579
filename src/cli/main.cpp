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

#include "cli/CliHost.h"
#include "cli/CliOptions.h"
#include "join/JoinRequest.h"
#include "platform/core/BuildSettings.h"

namespace {

std::atomic<bool> gStop{false};

// The first interrupt asks the run to stop at its next safe point; a second one ends the
// program at once.
extern "C" void OnInterrupt(int) {
  gStop.store(true);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
  using jx::cli::CliOptions;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CliOptions options = jx::cli::ParseCommandLine(args, std::cin);
  switch (options.action) {
    case CliOptions::Action::kHelp:
      std::fputs(jx::cli::HelpText().c_str(), stdout);
      return jx::cli::kExitOk;
    case CliOptions::Action::kVersion:
      std::printf("juxtaplex-join %s\n", jx::settings::kVersion);
      return jx::cli::kExitOk;
    case CliOptions::Action::kUsageError:
      std::fprintf(stderr, "juxtaplex-join: %s\nTry 'juxtaplex-join --help' for more.\n",
                   options.error.c_str());
      return jx::cli::kExitRefused;
    case CliOptions::Action::kJoin:
      break;
  }
  if (const std::string refusal = jx::cli::LayoutRefusalFor(options); !refusal.empty()) {
    std::fprintf(stderr, "juxtaplex-join: %s\n", refusal.c_str());
    return jx::cli::kExitRefused;
  }

  // One short run: freed pictures are kept for the next one instead of being handed back to
  // the system and faulted in again, page by page.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  const bool bar = options.progress && ::isatty(STDERR_FILENO) == 1;
  jx::cli::CliHost host(options, stdout, stderr, bar, gStop);
  const jx::JoinRequestOutcome outcome = jx::StartJoining(host);

  using Status = jx::JoinRequestOutcome::Status;
  switch (outcome.status) {
    case Status::kNoFiles:
    case Status::kNoFolder:
      return jx::cli::kExitRefused;
    case Status::kStopped:
      std::fputs("juxtaplex-join: interrupted\n", stderr);
      return jx::cli::kExitInterrupted;
    default:
      return host.ReportCount() > 0 ? jx::cli::kExitStepFailed : jx::cli::kExitOk;
  }
}
