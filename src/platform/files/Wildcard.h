#pragma once
#include <string>

namespace jx::files {

// File-name wildcards as users of desktop systems know them: "*" matches any run of characters
// and "?" one character, both across dots; letters match ignoring case; a pattern ending in
// ".*" also matches names without a dot (so "*.*" matches every name), and one ending in a
// lone "." matches only names without a dot ("*." finds files without an extension).
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace jx::files
