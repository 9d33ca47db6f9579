#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace jx::test {

// A file of every picture kind the readers take but HEIF (slow to make) written into `folder`;
// their paths.
std::vector<std::string> WriteEveryPictureKind(const std::filesystem::path& folder);

}  // namespace jx::test
