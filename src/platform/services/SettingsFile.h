#pragma once
#include <string>

namespace jx::services {

// A store's settings file, opened for reading without waiting on whatever has its name: a FIFO
// with no writer, a device or a folder in its place is found by what was opened (never by a
// look at the name first, which another program could change before the open) and is never
// read.
class SettingsFile {
 public:
  enum class Kind {
    kMissing,   // nothing there, or nothing this user may open: the defaults
    kFile,      // a file to read
    kNotAFile,  // a FIFO, a device, a folder, a socket
  };

  explicit SettingsFile(const std::string& path);
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  Kind kind() const { return kind_; }
  // For kFile: a name that reads the file opened here, whatever takes its path meanwhile.
  std::string OpenedName() const;

 private:
  std::string path_;
  int fd_ = -1;
  Kind kind_ = Kind::kMissing;
};

// The report of a settings file that is not a file ("Path/File access error (<path>: not a
// regular file)"); raises error 75.
[[noreturn]] void RaiseNotASettingsFile(const std::string& path);

}  // namespace jx::services
