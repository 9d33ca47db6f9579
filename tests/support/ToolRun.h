#pragma once
// A command-line tool run as a user runs it: arguments in; standard output, standard error
// (a file, so never a terminal) and the exit status out.
#include <string>
#include <vector>

#include "TempDir.h"

namespace jx::test {

struct ToolResult {
  int status = -1;
  std::string out, err;
};

// Whether `tool` is a command on the path.
bool HaveTool(const std::string& tool);

// The whole content of a file, empty when it cannot be read.
std::string Slurp(const std::string& path);

// `s` quoted for the shell.
std::string ShellQuote(const std::string& s);

// Runs `tool` in `cwd` with `args`, `input` on standard input.
ToolResult RunToolIn(const std::string& tool, const TempDir& cwd,
                     const std::vector<std::string>& args, const std::string& input = "");

}  // namespace jx::test
