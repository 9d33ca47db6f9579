/*
 * Reads the command line into CliOptions and derives from it what a run needs: the request, the
 * output folder and the reasons to refuse before any work starts. Parsing is driven by the option
 * table, which says whether an option takes a value and what it does, and it stops at the first
 * error. The other functions work on the finished options; ExpandFolders alone changes them, and
 * since the first file can name the output, it has to come before a request is built.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "join/host/StartJoining.h"
#include "join/options/OptionTable.h"
#include "join/output/OutputFormat.h"
#include "join/plan/PathNames.h"
#include "platform/files/AddFolder.h"
#include "platform/files/FileSystem.h"
#include "platform/files/WritableFolder.h"

namespace jx::cli {

namespace {

// Starts from fresh options, so nothing read before the error reaches the caller.
CliOptions UsageError(std::string message) {
  CliOptions options;
  options.action = CliOptions::Action::kUsageError;
  options.error = std::move(message);
  return options;
}

}  // namespace

CliOptions ParseCommandLine(const std::vector<std::string>& args, std::istream& input,
                            std::span<const options::Option> table) {
  using options::Role;
  using options::ValueKind;
  CliOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // An empty argument and a lone "-" count as files, and after "--" so does everything else,
    // even a name that begins with a dash.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" as well as "--name value".
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      // Only the first "=" separates, so "--output=a=b.png" gives the name "--output" and the
      // value "a=b.png".
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    const options::Option* option = options::FindOption(table, arg);
    if (!option) return UsageError("unknown option \"" + args[i] + "\"");
    std::string text;
    if (option->kind == ValueKind::kNone) {
      // Even "--name=" with nothing after it is refused, because the optional then holds an empty
      // string. The message quotes args[i], as arg has already lost its value.
      if (inlineValue) return UsageError("unknown option \"" + args[i] + "\"");
      text = "1";
    } else if (option->kind == ValueKind::kOptional) {
      // The next argument is not taken as the value, since it could just as well be a file; a
      // value has to be joined with "=".
      text = inlineValue.value_or("1");
    } else if (inlineValue) {
      text = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even with a leading dash, and the index
      // moves on so that it is not read again as a file.
      text = args[++i];
    } else {
      return UsageError(arg + " needs " + option->needs);
    }
    // Help, version and completion end the parse at once: later arguments are not looked at and
    // the clash check is skipped, but an error in an earlier argument has already won.
    switch (option->role) {
      case Role::kHelp:
        options.action = CliOptions::Action::kHelp;
        return options;
      case Role::kVersion:
        options.action = CliOptions::Action::kVersion;
        return options;
      case Role::kCompletion:
        if (std::find(option->words.begin(), option->words.end(), text) == option->words.end()) {
          return UsageError(arg + " takes " + option->takes + ", not \"" + text + "\"");
        }
        options.action = CliOptions::Action::kCompletion;
        options.shell = text;
        return options;
      case Role::kSets:
        break;
    }
    if (std::string error = options::ReadValue(*option, arg, text, options, &input);
        !error.empty()) {
      return UsageError(std::move(error));
    }
  }
  // Clashes are looked for after the last argument, so the order in which the options were given
  // does not matter.
  if (std::string clash = options::ClashOf(options); !clash.empty()) {
    return UsageError(std::move(clash));
  }
  return options;
}

JoinRequest RequestFromOptions(const CliOptions& options) {
  JoinRequest request;
  request.inputs = options.files;
  request.vertical = options.vertical;
  request.reduced = options.reduce;
  request.percent = options.percent;
  request.choices = options.layout;
  request.quality = options.quality;
  request.lossless = options.lossless;
  request.mapFile = options.mapFile;
  request.threads = options.threads;
  if (options.output.empty()) {
    // The first file stands in for the name here, and the empty string keeps front() from being
    // called on an empty list.
    request.outputFile = FormOutputName(
        options.folder, options.files.empty() ? std::string() : options.files.front(),
        options.format);
  } else {
    request.outputFile = options.output;
    request.format = options.format;
    request.toStandardOutput = options.output == "-";
  }
  return request;
}

std::string OutputFolderOf(const CliOptions& options) {
  if (options.output.empty()) return options.folder;
  if (options.output == "-") return ".";
  // "out/a.png" gives "out", "a.png" gives the current folder, and "/a.png" gives "/" rather than
  // an empty string.
  const auto slash = options.output.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : options.output.substr(0, slash);
}

std::string OutputFolderRefusal(const CliOptions& options) {
  const std::string folder = OutputFolderOf(options);
  // Existence is tested first so that a missing folder gets its own message instead of the one for
  // a folder that cannot be written.
  if (!FolderExists(folder)) return kNoFolderMessage;
  if (options.output == "-") return {};
  const std::string problem = files::FolderWriteProblem(folder);
  return problem.empty() ? std::string() : NotWritableMessage(problem);
}

void ExpandFolders(CliOptions& options) {
  files::FileSystem& fs = files::TheRealFileSystem();
  // Built apart from the list being walked and moved in at the end. A folder's files take its
  // place in the order, and a path whose status cannot be read stays as given.
  std::vector<std::string> expanded;
  for (const std::string& file : options.files) {
    const std::optional<files::FileStatus> status = fs.Status(file);
    if (!status || status->kind != files::FileKind::kDirectory) {
      expanded.push_back(file);
      continue;
    }
    // What fails inside the folder is left out, as it is from a dropped folder.
    const files::ScanStep quiet = [](int, const std::function<void()>& body) {
      try {
        body();
      } catch (const std::exception&) {
      }
    };
    files::ScanFolderTree(
        fs, file, "*.*", [] { return true; }, [] { return false; }, quiet,
        [&](const std::string& path) { expanded.push_back(path); });
  }
  options.files = std::move(expanded);
}

std::string LayoutRefusalFor(const CliOptions& options) {
  // With no files there is no output name to judge the format by; the empty list is left for the
  // caller to refuse.
  if (options.files.empty()) return {};
  const OutputKind kind = OutputKindOf(RequestFromOptions(options));
  return LayoutRefusal(options.layout, options.vertical, VerticalLimitOf(kind), HoldsAlpha(kind));
}

}  // namespace jx::cli
