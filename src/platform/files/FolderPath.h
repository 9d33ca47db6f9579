#pragma once
#include <string>

namespace jx::files {

// A folder path ending with exactly one "/" ("/" itself stays as it is).
inline std::string WithTrailingSlash(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

// A folder path without its trailing "/", except for the root "/".
inline std::string WithoutTrailingSlash(const std::string& folder) {
  if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
  return folder;
}

}  // namespace jx::files
