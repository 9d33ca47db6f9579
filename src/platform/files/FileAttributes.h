#pragma once
#include <string>

#include "platform/files/FileSystem.h"

namespace jx::files {

// Attribute bits as users of desktop systems know them.
namespace attr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;
inline constexpr int kReparsePoint = 1024;
}  // namespace attr

// The attributes of a path on this system: read-only when the owner's write bit is clear,
// hidden when the name begins with ".", directory for a folder (links followed), archive for a
// regular file, reparse point for a symbolic link, and system for a folder whose name begins
// with "." (such folders hold what the system and programs keep for themselves). Raises 53
// "File not found" when the path cannot be found.
int FileAttributesOf(FileSystem& fs, const std::string& path);

// The attributes from a status and the path's last name.
int AttributesFor(const FileStatus& status, const std::string& name);

}  // namespace jx::files
