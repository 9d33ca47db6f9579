#pragma once
#include <set>
#include <string>

#include "platform/core/RuntimeError.h"
#include "platform/files/FileSystem.h"

namespace jx::test {

// The real file system, except that listing the named folders is refused as a permission
// error would refuse it (tests run as root, whom permissions never stop).
class DenyingFileSystem : public files::RealFileSystem {
 public:
  void Deny(const std::string& folder) { denied_.insert(folder); }
  void Break(const std::string& folder) { broken_.insert(folder); }
  int Listings() const { return listings_; }

  std::vector<std::string> ListFolder(const std::string& folder) override {
    ++listings_;
    if (denied_.count(folder) != 0) Raise(err::kPermissionDenied);
    if (broken_.count(folder) != 0) Raise(75, "Path/File access error");
    return RealFileSystem::ListFolder(folder);
  }

 private:
  std::set<std::string> denied_;
  std::set<std::string> broken_;
  int listings_ = 0;
};

}  // namespace jx::test
