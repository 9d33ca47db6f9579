#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace jx::test {

// A folder in which no file can be made: a read-only folder in `dir` for an ordinary user, and
// the kernel's /sys for root, whom permissions do not stop.
inline std::string UnwritableFolder(const TempDir& dir) {
  if (::geteuid() == 0) return "/sys";
  const std::string folder = dir.file("read-only");
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0555);
  return folder;
}

}  // namespace jx::test
