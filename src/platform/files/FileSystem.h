#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jx::files {

enum class FileKind { kRegular, kDirectory, kOther, kMissing };

// What the file system tells about one path.
struct FileStatus {
  bool isLink = false;                 // the path itself is a symbolic link
  FileKind kind = FileKind::kMissing;  // what the path leads to, links followed
  bool ownerWritable = false;          // the owner's write bit of what it leads to
  std::uint64_t device = 0;            // identity of what it leads to
  std::uint64_t inode = 0;
};

// The few file-system calls that adding files needs. The program uses the real one; tests wrap
// it to make calls fail in ways that running as root never shows.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The names in a folder, without "." and "..", in natural name order ignoring case. Raises 70
  // "Permission denied" when reading is refused, 76 "Path not found" when there is no such
  // folder, 75 "Path/File access error" for other failures.
  virtual std::vector<std::string> ListFolder(const std::string& folder) = 0;

  // Nothing when the path itself cannot be found.
  virtual std::optional<FileStatus> Status(const std::string& path) = 0;

  // True when the path opens, with no access rights requested, as an existing regular file.
  virtual bool OpensAsFile(const std::string& path) = 0;
};

// The machine's own file system.
class RealFileSystem : public FileSystem {
 public:
  std::vector<std::string> ListFolder(const std::string& folder) override;
  std::optional<FileStatus> Status(const std::string& path) override;
  bool OpensAsFile(const std::string& path) override;
};

// One shared instance of the real file system.
FileSystem& TheRealFileSystem();

}  // namespace jx::files
