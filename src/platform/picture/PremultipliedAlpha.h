#pragma once
#include <cstdint>

namespace jx::platform {

// A colour already multiplied by its alpha, over the background colour: c + bg * (255 - a) / 255,
// rounded and kept within a byte (damaged data may hold colours above their alpha).
inline std::uint8_t CompositePremultiplied(std::uint8_t c, std::uint8_t a, std::uint8_t bg) {
  unsigned x = unsigned{bg} * (255u - a) + 128u;
  x = c + ((x + (x >> 8)) >> 8);
  return static_cast<std::uint8_t>(x > 255u ? 255u : x);
}

}  // namespace jx::platform
