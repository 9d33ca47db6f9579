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

// True when both paths name the same existing file (the same device and file number, so links
// and different spellings of one path count as one); never raises.
bool SameFile(const std::string& a, const std::string& b);

// Deletes the file `path` (a symbolic link itself, not what it names), ignoring every error
// (missing file, no right). Anything but a file or a link under the name (a folder, device,
// pipe or socket) is left as it is.
void DeleteQuietly(const std::string& path);

// The file "Add a number" writes for the name `formed`: `formed` itself when neither it nor its
// first numbered part ("<name>-1.<ext>") exists, else "<name> (n).<ext>" in the same folder for
// the first n from 2 that neither uses; "" when no n up to 99999 is free. The run and the
// preview both name their files by it, so the preview shows what the run writes.
std::string NumberedName(const std::string& formed);

}  // namespace jx
