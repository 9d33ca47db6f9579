#pragma once
#include <span>
#include <string>

#include "join/options/OptionTable.h"

namespace jx::cli {

// The whole help text: the options from `table`, with the prose around them.
std::string HelpText(std::span<const options::Option> table = options::TheOptions());

// The completion script for "bash", "zsh" or "fish" ("" for another shell): the options, their
// values, and picture files where a file is wanted.
std::string CompletionScript(const std::string& shell,
                             std::span<const options::Option> table = options::TheOptions());

}  // namespace jx::cli
