/*
 * Copies in-memory picture cases to disk, one file per case name, and returns the paths in case
 * order.
 */
#include "HeldCaseFiles.h"

#include "BmpCases.h"

namespace jx::test {

std::vector<std::string> WriteEveryPictureKind(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const PictureCase& c : PictureCasesBesidesHeif()) {
    files.push_back((folder / c.name).string());
    WriteFile(files.back(), c.bytes);
  }
  return files;
}

}  // namespace jx::test
