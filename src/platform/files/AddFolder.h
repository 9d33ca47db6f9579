#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"

namespace jx::files {

// Folder paths, each ending with exactly one "/".
using FolderList = std::vector<std::string>;

// Called at every folder and subfolder of a scan so the window can handle pending events;
// returning false stops the scan where it is (the window is being closed).
using PendingEvents = std::function<bool()>;

// Appends the subfolders of the listed folders, level by level (breadth-first), in natural name
// order. A folder is searched when it is scannable (see IsScannableFolder); a subfolder is
// listed when its name is safe, it is scannable, and it was not reached before through a
// symbolic link (so a link cycle ends). A listed folder whose subfolders may not be read
// (error 70) is taken out of the list; another listing failure only ends that folder's listing.
void CollectSubfolders(FileSystem& fs, FolderList& folders, bool recursive,
                       const PendingEvents& pendingEvents);

// True when a folder name holds a character the scan avoids, for the character set of the
// locale (LC_CTYPE). A name that is not valid UTF-8, a control character (below 32, or 127 to
// 159) or "?" makes it unsafe in any set. In Windows-1252 so does a character that set cannot
// hold or holds at a code from 128 to 159. Every other set (UTF-8, and the C locale's, whose
// names still come as UTF-8 bytes) keeps every other character.
bool IsUnsafeFolderName(const std::string& name);

// The same for a character set named as nl_langinfo(CODESET) names it.
bool IsUnsafeFolderName(const std::string& name, const std::string& characterSet);

// A folder may be searched unless its attributes are exactly directory + system + hidden (22),
// with or without reparse point (1046); the root folder always may.
bool IsScannableFolder(FileSystem& fs, const std::string& folder);

}  // namespace jx::files
