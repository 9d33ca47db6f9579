/*
 * Runs the system's Python through the shell.
 */
#include "Python.h"

#include <cstdio>
#include <cstdlib>

namespace jx::test {

bool HavePil() {
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

std::string RunPython(const std::string& code, const std::string& path) {
  const std::string cmd = "/usr/bin/python3 -c \"" + code + "\" '" + path + "' 2>&1";
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  // The script's exit status is not passed on; a failing script shows only in the text it printed.
  pclose(pipe);
  return out;
}

}  // namespace jx::test
