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

// One numbered step of a folder scan, run by the caller so that a failure can be reported (or
// passed over) as the caller's own: 114 the folder, 116 its subfolders, 122 a folder's files,
// 132 one file.
using ScanStep = std::function<void(int number, const std::function<void()>& body)>;

// Scans `folder` and its tree (see CollectSubfolders) for files matching `pattern`, and hands
// each to `add`, folder by folder, each folder's files in natural name order. A "~" name, a file
// that does not open and a plain hidden file (hidden + archive) are left out. The scan stops
// when `pendingEvents` (asked at each folder while listing them) returns false or, between
// folders, when `stopped` returns true.
void ScanFolderTree(FileSystem& fs, const std::string& folder, const std::string& pattern,
                    const PendingEvents& pendingEvents, const std::function<bool()>& stopped,
                    const ScanStep& step, const std::function<void(const std::string&)>& add);

}  // namespace jx::files
