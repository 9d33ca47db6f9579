/*
 * Turns one status lookup into a bit mask. FileAttributesOf asks the given file system, raises
 * when nothing comes back, and passes the status with the path's last name to AttributesFor, which
 * works from its arguments alone.
 */
#include "platform/files/FileAttributes.h"

#include "platform/core/RuntimeError.h"

namespace jx::files {

namespace {

std::string LastName(const std::string& path) {
  // Trailing slashes are dropped first: "/a/b//" gives "b", while "/" gives an empty name.
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

}  // namespace

int AttributesFor(const FileStatus& status, const std::string& name) {
  int value = 0;
  const bool dotName = !name.empty() && name[0] == '.' && name != "." && name != "..";
  // A dangling link arrives as kOther with ownerWritable still false, which must not read as
  // read-only.
  if (status.kind != FileKind::kMissing && status.kind != FileKind::kOther &&
      !status.ownerWritable) {
    value |= attr::kReadOnly;
  }
  if (dotName) value |= attr::kHidden;
  if (status.kind == FileKind::kDirectory) {
    value |= attr::kDirectory;
    if (dotName) value |= attr::kSystem;
  }
  if (status.kind == FileKind::kRegular) value |= attr::kArchive;
  if (status.isLink) value |= attr::kReparsePoint;
  return value;
}

int FileAttributesOf(FileSystem& fs, const std::string& path) {
  const std::optional<FileStatus> status = fs.Status(path);
  if (!status) RaiseForFile(err::kFileNotFound, LastName(path));
  return AttributesFor(*status, LastName(path));
}

}  // namespace jx::files
