#pragma once
#include <string>
#include <vector>

namespace jx::test {

// The luminance then chrominance quantisation tables libjpeg makes for a quality.
std::vector<int> StandardJpegTables(int quality);

// The first two quantisation tables stored in a JPEG file (empty when it cannot be read).
std::vector<int> JpegFileTables(const std::string& path);

}  // namespace jx::test
