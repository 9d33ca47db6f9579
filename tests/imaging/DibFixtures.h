/*
 * Gives tests pixel access in top-down coordinates on a buffer stored bottom row first, plus
 * whole-file reading and field decoding to check saved bytes.
 */
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/cDIBSection.h"

namespace jx::test {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Sets pixel (x, y), y counted from the top of the picture.
inline void SetPixel(cDIBSection& dib, int x, int y, Rgb c) {
  // With a height of 3, y = 0 lands on stored row 2; x and y are not range-checked.
  std::uint8_t* p = dib.DIBSectionBitsPtr() +
                    static_cast<std::size_t>(dib.Height() - 1 - y) * dib.BytesPerScanLine() + 3 * x;
  p[0] = c.b, p[1] = c.g, p[2] = c.r;
}

inline Rgb GetPixel(const cDIBSection& dib, int x, int y) {
  const std::uint8_t* p = dib.DIBSectionBitsPtr() +
                          static_cast<std::size_t>(dib.Height() - 1 - y) * dib.BytesPerScanLine() + 3 * x;
  return Rgb{p[2], p[1], p[0]};
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian: bytes 36 04 00 00 (hex) give 1078. b must hold at least at + 4 bytes.
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace jx::test
