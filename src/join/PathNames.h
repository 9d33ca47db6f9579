#pragma once
#include <string>

namespace jx {

// True when `path` names an existing folder; any failure (empty text, missing path, a file)
// gives false. Never raises.
bool FolderExists(const std::string& path);

// The characters after the last "." of `text` up to its end ("" when the text ends with ".");
// a text without "." comes back whole.
std::string ExtensionOf(const std::string& text);

// The characters after the last "/" of `path`; a path without "/" comes back whole.
std::string FileNameOf(const std::string& path);

// Deletes the file `path`, ignoring every error (missing file, no right, a folder).
void DeleteQuietly(const std::string& path);

}  // namespace jx
