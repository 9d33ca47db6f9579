#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Rows of TIFF samples to 24-bit blue-green-red: unsigned integers of any depth from 1 to 16
// bits (packed most significant bit first) or of 24 and 32 bits, and floating-point samples of
// 16, 32 and 64 bits, all of more than 8 bits in the machine's byte order, as libtiff hands them
// out. Grey (black or white at zero), palette (integers up to 16 bits) , RGB or CMYK inks, each
// with an optional alpha sample composited over the background colour. Integers of n bits are
// scaled to 8 by v * 255 / (2^n - 1), rounded; floating-point samples run from 0 to 1 and are
// scaled by 255, rounded and held within 0 to 255. Inks become colours as libtiff's own
// conversion turns 8-bit inks into them.
class TiffSamples {
 public:
  enum class Colour { kMinIsBlack, kMinIsWhite, kPalette, kRgb, kCmyk };
  enum class Alpha { kNone, kUnassociated, kAssociated };

  struct Layout {
    int bits = 8;  // 1 to 16, 24 or 32; floating point 16, 32 or 64
    bool floating = false;
    Colour colour = Colour::kRgb;
    Alpha alpha = Alpha::kNone;
    // Samples of a pixel stored together (colour samples first, then the alpha sample, then
    // any others), or 0 when each sample has a plane of its own.
    int samplesPerPixel = 3;
  };

  // For a palette, `red`, `green` and `blue` hold 2^bits entries each: 16-bit values, or 8-bit
  // ones when no entry passes 255 (as old files wrote them).
  // With `keepAlpha` a picture with alpha converts to blue-green-red-alpha with straight alpha
  // instead of composited.
  TiffSamples(const Layout& layout, const std::uint16_t* red, const std::uint16_t* green,
              const std::uint16_t* blue, RgbQuad background, bool keepAlpha = false);

  int ColourChannels() const {
    return layout_.colour == Colour::kRgb ? 3 : layout_.colour == Colour::kCmyk ? 4 : 1;
  }
  // True for the sample kinds and depths this class takes.
  static bool Takes(int bits, bool floating);
  // Planes read when each sample has its own: the colour channels, then alpha.
  int Planes() const { return ColourChannels() + (layout_.alpha != Alpha::kNone ? 1 : 0); }
  bool HasAlpha() const { return layout_.alpha != Alpha::kNone; }
  // Of a converted pixel: 4 where alpha is kept, else 3.
  int PixelBytes() const { return keepAlpha_ && HasAlpha() ? 4 : 3; }
  // The bytes of a row of `pixels` in one plane (in the only plane when samples are together).
  std::uint64_t RowBytes(std::uint64_t pixels) const;

  // Converts `count` pixels to blue-green-red (PixelBytes() each). Samples together: planes[0]
  // holds them; else planes[0 .. Planes()) hold the colour channels and then alpha. Each row must
  // hold RowBytes(count) bytes.
  void Convert(const std::uint8_t* const* planes, std::uint32_t count, std::uint8_t* bgr) const;

 private:
  std::uint32_t Sample(const std::uint8_t* row, std::size_t index) const;
  // The sample scaled to 8 bits, counted from the top of its range when `inverted`.
  std::uint8_t Level(const std::uint8_t* row, std::size_t index, bool inverted = false) const;

  Layout layout_;
  std::uint32_t max_;
  std::vector<std::uint8_t> scale_;                   // sample value to 8 bits, up to 16 bits
  std::vector<std::array<std::uint8_t, 3>> palette_;  // index to blue, green, red
  std::uint8_t background_[3];                        // blue, green, red
  bool keepAlpha_;
};

}  // namespace jx::platform
