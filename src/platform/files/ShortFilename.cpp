/*
 * Filters a folder listing from cheap to costly: the name is matched before the file system is
 * asked about the path. Names keep the order ListFolder gave them.
 */
#include "platform/files/ShortFilename.h"

#include "platform/files/Wildcard.h"

namespace jx::files {

std::vector<std::string> ListFolderFiles(FileSystem& fs, std::string folder,
                                         const std::string& pattern) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::vector<std::string> kept;
  for (const std::string& name : fs.ListFolder(folder)) {
    if (!WildcardMatch(pattern, name)) continue;
    const std::optional<FileStatus> status = fs.Status(folder + name);
    // An entry may vanish after the listing; it is then skipped without an error.
    if (!status || status->kind == FileKind::kDirectory) continue;
    if (IsOpenableFile(fs, folder + name)) kept.push_back(name);
  }
  return kept;
}

bool IsOpenableFile(FileSystem& fs, const std::string& path) {
  return fs.OpensAsFile(path);
}

}  // namespace jx::files
