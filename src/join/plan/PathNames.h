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

// The name of a run's output, the one rule the window, its preview and the command line share:
// the folder, "/" when it does not already end with one, `base`, "." and the extension:
// `format` when one is chosen, else that of the first input's file name ("bmp" when that name
// has none). Only the file name decides, so a dot in a folder's name never leaks into it.
std::string FormOutputName(const std::string& folderText, const std::string& firstInput,
                           const std::string& format, const std::string& base = "joined");

// `formed` when neither it nor its first numbered part (<name>-1.<ext>) is there, else
// "<folder>/<name> (n).<ext>" for the first n from 2 for which neither is; "" when no n up to
// 99999 is free (nothing is then written rather than a file replaced).
std::string FreeOutputName(const std::string& formed);

// True when both paths name the same existing file (the same device and file number, so links
// and different spellings of one path count as one); never raises.
bool SameFile(const std::string& a, const std::string& b);

// Deletes the file `path` (a symbolic link itself, not what it names), ignoring every error
// (missing file, no right). Anything but a file or a link under the name (a folder, device,
// pipe or socket) is left as it is.
void DeleteQuietly(const std::string& path);

}  // namespace jx
