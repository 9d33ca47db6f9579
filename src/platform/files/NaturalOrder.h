#pragma once
#include <string>

namespace jx::files {

// Name order as file managers show it: letters compared ignoring case, runs of digits compared
// by their value ("photo2" before "photo10"); names equal in that sense fall back to their bytes
// so that the order is total and stable.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace jx::files
