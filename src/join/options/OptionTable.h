#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join/options/RunOptions.h"

namespace jx::options {

// What an option takes after its name.
enum class ValueKind {
  kNone,      // nothing: a switch
  kCount,     // a whole number from `low` to `high`
  kWord,      // one of `words`, or what the option's reader takes
  kText,      // text the option's reader checks
  kFile,      // a file's path
  kFolder,    // a folder's path
  kOptional,  // nothing, or one of `words` joined by "=" (--dry-run=json)
};

// What the command line does with an option beyond setting a value.
enum class Role { kSets, kHelp, kVersion, kCompletion };

// The window's dialog that offers the option and keeps it under its settings key.
enum class Panel { kNone, kLayout, kOutput };

// A value as the option's reader gets it.
struct Value {
  std::string text;          // as given; a switch gets "1" (set) or "0" (a stored "off")
  std::int32_t number = 0;   // a count, checked against the range; a switch: 1 or 0
  std::istream* input = {};  // standard input, for an option that reads from it
};

// Sets the option's value; on false, `error` may say why (else the option's `takes` does).
using Reader = bool (*)(RunOptions& options, const Value& value, std::string& error);
// The value as the settings store it.
using Writer = std::string (*)(const RunOptions& options);

// One option, declared once: the parser, --help, the completions, the window's settings and its
// dialogs' ranges all come from this.
struct Option {
  const char* name;             // the long name, without "--"
  char letter = 0;              // the short name, or 0
  const char* alias = nullptr;  // a second long name, or null
  ValueKind kind = ValueKind::kNone;
  const char* placeholder = "";  // what --help shows for the value: PERCENT
  std::int32_t low = 0, high = 0;
  std::vector<std::string> words = {};  // the words it takes (completions offer them)
  std::string help = {};                // one paragraph for --help
  const char* summary = "";             // a short line for the completions
  std::string needs = {};               // for a missing value: "<flag> needs <needs>"
  std::string takes = {};  // for a bad one: "<flag> takes <takes>, not ..."; empty for a range
  const char* settingsKey = nullptr;
  Panel panel = Panel::kNone;
  Role role = Role::kSets;
  Reader read = nullptr;
  Writer write = nullptr;
};

// Every option of juxtaplex-join, in the order --help lists them.
std::span<const Option> TheOptions();

// The option a command-line word names ("--gap", "-r", "--color-space"), or null.
const Option* FindOption(std::span<const Option> table, std::string_view flag);
// The option the window keeps under `settingsKey`; every key a dialog asks for exists.
const Option& OptionWithKey(std::string_view settingsKey,
                            std::span<const Option> table = TheOptions());
// "--name".
std::string FlagOf(const Option& option);

// Reads `text` as the value of `option` given as `flag`: "" when it was taken, else the
// message for the user.
std::string ReadValue(const Option& option, const std::string& flag, const std::string& text,
                      RunOptions& options, std::istream* input = nullptr);

// Why options that each read cannot go together (a message for the user), or "".
std::string ClashOf(const RunOptions& options);
// The flag that shows the help: "--help".
std::string HelpFlag();
// The options that bound a part, for a message that points to them: "--max-size, --per-file".
std::string PartOptionsHint();

// The stored settings of the options on `panel` read into `options` (a value that does not read
// keeps the default), and written from them.
void ReadSettings(std::span<const Option> table, Panel panel,
                  const std::function<std::optional<std::string>(const char* key)>& stored,
                  RunOptions& options);
void WriteSettings(std::span<const Option> table, Panel panel, const RunOptions& options,
                   const std::function<void(const char* key, const std::string& text)>& store);

}  // namespace jx::options
