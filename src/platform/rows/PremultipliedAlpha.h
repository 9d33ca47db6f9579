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

// `count` straight blue-green-red-alpha pixels with their colours multiplied by their alpha,
// rounded.
inline void PremultiplyAlpha(std::uint8_t* bgra, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i, bgra += 4) {
    const unsigned a = bgra[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned x = bgra[c] * a + 128u;
      bgra[c] = static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
    }
  }
}

// A blue-green-red-alpha pixel whose colours are multiplied by its alpha, made straight:
// c * 255 / a rounded, at most 255; a clear pixel becomes 0, 0, 0, 0.
inline void UnmultiplyAlpha(std::uint8_t* bgra) {
  const unsigned a = bgra[3];
  for (int c = 0; c < 3; ++c) {
    const unsigned v = a == 0 ? 0u : (bgra[c] * 255u + a / 2) / a;
    bgra[c] = static_cast<std::uint8_t>(v > 255u ? 255u : v);
  }
}

}  // namespace jx::platform
