#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jx::platform {

// What a picture file says about the colours its numbers mean. A file that says nothing means
// sRGB.
struct ColourTag {
  // The embedded ICC profile as stored (a JPEG's pieces put together in order); null when the
  // file has none.
  std::shared_ptr<const std::vector<std::uint8_t>> icc;
  // The file claims a profile whose stored bytes cannot be put together (a JPEG piece missing or
  // given twice, a PNG profile that does not inflate): what it meant is unknown.
  bool damaged = false;
  // A PNG sRGB chunk: the numbers are sRGB.
  bool srgbChunk = false;
  // A HEIF colour description without a profile: its ISO/IEC 23091-2 code points for the
  // primaries and the transfer; 0 when the file has none.
  std::uint16_t primaries = 0;
  std::uint16_t transfer = 0;
  // The stored pixels are CMYK (a JPEG), so the profile, if any, describes inks.
  bool cmyk = false;
};

// Turns `width` pixels of CMYK ink amounts (cyan, magenta, yellow, black; 0 no ink, 255 full)
// into blue-green-red. `cmyk` and `bgr` never overlap.
using CmykToBgr =
    std::function<void(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width)>;

}  // namespace jx::platform
