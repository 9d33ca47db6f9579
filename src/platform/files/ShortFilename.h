#pragma once
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"

namespace jx::files {

// The bare names of the files (not folders) in `folder` whose names match the wildcard
// `pattern` (ignoring case; hidden files included) and that open as files, in natural name
// order. Raises the file system's error when the folder cannot be read.
std::vector<std::string> ListFolderFiles(FileSystem& fs, std::string folder,
                                         const std::string& pattern);

// True when `path` names an existing regular file; false for folders, missing paths, FIFOs and
// devices (which could block a join). A name is never refused for its characters.
bool IsOpenableFile(FileSystem& fs, const std::string& path);

}  // namespace jx::files
