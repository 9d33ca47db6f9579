/*
 * Lists a folder tree and hands its usable files to a callback. ScanFolderTree first completes the
 * list of folders through CollectSubfolders, then goes through that list and filters the files of
 * each folder. Collect does the walking: it calls itself on the folders just found, and one set of
 * device and inode pairs, shared by all levels, keeps a folder from being listed twice. Work that
 * may fail runs inside the caller's `step`, so the caller decides what a failure means.
 */
#include "platform/files/AddFolder.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "platform/core/RuntimeError.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FolderPath.h"
#include "platform/files/ShortFilename.h"
#include "platform/files/Utf8.h"

namespace jx::files {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// An empty function counts as permission to go on, so callers without a window need not supply
// one.
bool GoOn(const PendingEvents& pendingEvents) {
  return !pendingEvents || pendingEvents();
}

// Returns false when the scan is to stop.
bool Collect(FileSystem& fs, FolderList& folders, bool recursive,
             const PendingEvents& pendingEvents, std::set<Identity>& seen) {
  FolderList found;
  const FolderList walk = folders;  // the walk goes over every folder, even those taken out
  for (const std::string& folder : walk) {
    if (!GoOn(pendingEvents)) return false;
    if (!IsScannableFolder(fs, folder)) continue;
    std::vector<std::string> names;
    try {
      names = fs.ListFolder(WithoutTrailingSlash(folder));
    } catch (const RuntimeError& e) {
      if (e.Number() == err::kPermissionDenied) {
        // Removed by value from the live list, since positions there may no longer match those in
        // the copy being walked. At deeper levels `folders` is the caller's `found`, so a denied
        // subfolder never reaches the final list.
        auto it = std::find(folders.begin(), folders.end(), folder);
        if (it != folders.end()) folders.erase(it);
      }
      continue;
    }
    for (const std::string& name : names) {
      if (!GoOn(pendingEvents)) return false;
      if (IsUnsafeFolderName(name) || name == "." || name == "..") continue;
      const std::string path = WithTrailingSlash(folder) + name;
      const std::optional<FileStatus> status = fs.Status(path);
      if (!status || status->kind != FileKind::kDirectory) continue;
      // A folder reached again through a symbolic link is searched once only.
      if (!seen.insert({status->device, status->inode}).second) continue;
      found.push_back(path + "/");
    }
  }
  // The deeper call appends its own finds to `found`, which keeps the order level by level: with b
  // and c in /a/, and d in b, the list becomes /a/, /a/b/, /a/c/, /a/b/d/. An empty `found` ends
  // the recursion.
  if (!found.empty() && recursive) {
    if (!Collect(fs, found, recursive, pendingEvents, seen)) {
      // Keep what was found so far; the caller stops anyway.
      for (const std::string& folder : found) {
        if (IsScannableFolder(fs, folder)) folders.push_back(folder);
      }
      return false;
    }
  }
  // The scannable test comes only now, as `found` takes every directory with an acceptable name.
  // One that fails it was not searched in the deeper call either, so nothing below it is listed.
  for (const std::string& folder : found) {
    if (IsScannableFolder(fs, folder)) folders.push_back(folder);
  }
  return true;
}

}  // namespace

bool IsScannableFolder(FileSystem& fs, const std::string& folder) {
  if (folder == "/") return true;
  const std::string path = WithoutTrailingSlash(folder);
  const std::optional<FileStatus> status = fs.Status(path);
  if (!status) return false;
  std::string name = path.substr(path.rfind('/') + 1);
  const int attributes = AttributesFor(*status, name);
  // The comparison is for exact equality, not for bits being set: a system and hidden folder with
  // one more attribute, other than the reparse point, is still searched.
  return attributes != (attr::kDirectory | attr::kSystem | attr::kHidden) &&
         attributes != (attr::kDirectory | attr::kSystem | attr::kHidden | attr::kReparsePoint);
}

void CollectSubfolders(FileSystem& fs, FolderList& folders, bool recursive,
                       const PendingEvents& pendingEvents) {
  // The starting folders go in first, so a link inside /a/ that leads back to /a/ is not listed as
  // a new subfolder.
  std::set<Identity> seen;
  for (const std::string& folder : folders) {
    if (const std::optional<FileStatus> status = fs.Status(WithoutTrailingSlash(folder))) {
      seen.insert({status->device, status->inode});
    }
  }
  Collect(fs, folders, recursive, pendingEvents, seen);
}

bool IsUnsafeFolderName(const std::string& name) {
  return IsUnsafeFolderName(name, nl_langinfo(CODESET));
}

bool IsUnsafeFolderName(const std::string& name, const std::string& characterSet) {
  std::u32string characters;
  if (!DecodeUtf8(name, characters)) return true;
  std::string set;
  // Reduces the spellings of a set's name to one form: "windows-1252" becomes WINDOWS1252 and
  // "cp1252" becomes CP1252.
  for (const char c : characterSet) {
    if (c != '-' && c != '_') set += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const bool windows1252 = set == "CP1252" || set == "WINDOWS1252";
  for (char32_t c : characters) {
    if (c < 32 || (c >= 127 && c <= 159) || c == U'?') return true;
    // Windows-1252 keeps ASCII and U+00A0 to U+00FF at their own codes; every other character
    // it can hold lands on a code from 128 to 159, and a character it cannot hold becomes "?".
    if (windows1252 && c > 0xFF) return true;
  }
  return false;
}

void ScanFolderTree(FileSystem& fs, const std::string& folder, const std::string& pattern,
                    const PendingEvents& pendingEvents, const std::function<bool()>& stopped,
                    const ScanStep& step, const std::function<void(const std::string&)>& add) {
  constexpr int kHiddenArchive = attr::kHidden | attr::kArchive;
  FolderList folders;
  step(114, [&] { folders.push_back(WithTrailingSlash(folder)); });
  step(116, [&] { CollectSubfolders(fs, folders, true, pendingEvents); });
  for (const std::string& listed : folders) {
    // CollectSubfolders returns nothing, so a stop during the listing reaches this loop only
    // through `stopped`; the folders gathered until then are still in the list.
    if (stopped()) return;
    const std::string path = WithoutTrailingSlash(listed);
    // Declared anew for each folder, so that when step 122 fails and `step` returns, the list is
    // empty and no names of the previous folder are used.
    std::vector<std::string> names;
    step(122, [&] { names = ListFolderFiles(fs, path, pattern); });
    for (const std::string& name : names) {
      if (name.front() == '~') continue;
      // Exactly one "/" between the folder and the name ("/" + name in the root folder).
      const std::string file = path == "/" ? "/" + name : path + "/" + name;
      // Each file is a step of its own, so a failure on one, including one raised by `add`, need
      // not end the folder. The attributes must equal hidden + archive exactly; a hidden file with
      // any further attribute is added.
      step(132, [&] {
        if (IsOpenableFile(fs, file) && FileAttributesOf(fs, file) != kHiddenArchive) add(file);
      });
    }
  }
}

}  // namespace jx::files
