#pragma once
#include <string>

namespace jx::test {

// Debian's own Python with PIL, the independent decoder some tests check our files against.
bool HavePil();

// Runs `code` with /usr/bin/python3, `path` as its sys.argv[1]; what it prints (standard output
// and standard error).
std::string RunPython(const std::string& code, const std::string& path);

}  // namespace jx::test
