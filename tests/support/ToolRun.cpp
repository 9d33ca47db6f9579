/*
 * Runs a command through the shell inside a temporary folder, passing input and output through
 * hidden files there, which are read back once it ends.
 */
#include "ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace jx::test {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + ShellQuote(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A single quote closes the string, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ToolResult RunToolIn(const std::string& tool, const TempDir& cwd,
                     const std::vector<std::string>& args, const std::string& input) {
  std::string cmd = "cd " + ShellQuote(cwd.path().string()) + " && " + ShellQuote(tool);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // shell starts.
  std::ofstream(cwd.file(".in")) << input;
  cmd += " <.in >.out 2>.err";
  ToolResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(cwd.file(".out"));
  r.err = Slurp(cwd.file(".err"));
  for (const char* f : {".in", ".out", ".err"}) std::filesystem::remove(cwd.file(f));
  return r;
}

}  // namespace jx::test
