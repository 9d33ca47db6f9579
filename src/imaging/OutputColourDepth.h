#pragma once
#include <cstdint>

namespace jx {

// Depth of a written picture.
enum OutputColourDepth : std::int32_t {
  Depth1Bit = 0,
  Depth4Bit = 1,
  Depth8Bit = 2,
  Depth24Bit = 3
};

}  // namespace jx
