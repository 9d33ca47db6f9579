#pragma once
#include <cstdint>

namespace jx {

// A colour with its opacity; alpha 255 is opaque.
struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Rgba&) const = default;
};

}  // namespace jx
