// Writes the test fixtures (every picture variant the tests make) into one folder per format,
// as the fuzzers' seed corpus.
#include <filesystem>
#include <iostream>

#include "BmpCases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seeds FOLDER\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::vector<jx::test::PictureCase> cases = jx::test::BmpCases();
  for (auto& c : jx::test::CodecCases()) cases.push_back(std::move(c));
  for (const auto& c : cases) {
    const std::string format = c.name.rfind("Jpeg", 0) == 0  ? "jpeg"
                               : c.name.rfind("Png", 0) == 0 ? "png"
                               : c.name.rfind("Gif", 0) == 0 ? "gif"
                                                             : "bmp";
    std::filesystem::create_directories(root / format);
    jx::test::WriteFile((root / format / c.name).string(), c.bytes);
  }
  return 0;
}
