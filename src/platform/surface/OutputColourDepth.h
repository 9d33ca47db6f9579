#pragma once
#include <cstdint>

namespace jx::platform {

// Depth of a written picture. Here, below the writers that take it; the rest of the program
// names it as jx::OutputColourDepth (imaging/OutputColourDepth.h).
enum OutputColourDepth : std::int32_t {
  Depth1Bit = 0,
  Depth4Bit = 1,
  Depth8Bit = 2,
  Depth24Bit = 3
};

// The bits per pixel of a depth: 1, 4, 8 or 24.
constexpr int BitsOf(OutputColourDepth depth) {
  switch (depth) {
    case Depth1Bit:
      return 1;
    case Depth4Bit:
      return 4;
    case Depth8Bit:
      return 8;
    default:
      return 24;
  }
}

}  // namespace jx::platform
