/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with its
 * contents when the object ends, ignoring errors.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace jx::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "jx-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace jx::test
