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
  for (const auto& c : jx::test::AllPictureCases()) {
    // The format is the case name's first word: "JpegBaseline444" is a seed for jpeg.
    const auto starts = [&](const char* prefix) { return c.name.rfind(prefix, 0) == 0; };
    const std::string format = starts("Jpeg")                     ? "jpeg"
                               : starts("Png")                    ? "png"
                               : starts("Gif")                    ? "gif"
                               : starts("Webp")                   ? "webp"
                               : starts("Heic") || starts("Avif") ? "heif"
                               : starts("Tiff")                   ? "tiff"
                               : starts("Jxl")                    ? "jxl"
                                                                  : "bmp";
    std::filesystem::create_directories(root / format);
    jx::test::WriteFile((root / format / c.name).string(), c.bytes);
  }
  return 0;
}
