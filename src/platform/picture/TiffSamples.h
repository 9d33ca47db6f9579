#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Rows of unsigned TIFF samples of any depth from 1 to 16 bits (packed most significant bit
// first; 16-bit samples in the machine's byte order, as libtiff hands them out) to 24-bit
// blue-green-red: grey (black or white at zero), palette or RGB, each with an optional alpha
// sample composited over the background colour. Samples of n bits are scaled to 8 by
// v * 255 / (2^n - 1), rounded.
class TiffSamples {
 public:
  enum class Colour { kMinIsBlack, kMinIsWhite, kPalette, kRgb };
  enum class Alpha { kNone, kUnassociated, kAssociated };

  struct Layout {
    int bits = 8;  // 1 to 16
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

  int ColourChannels() const { return layout_.colour == Colour::kRgb ? 3 : 1; }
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

  Layout layout_;
  std::uint32_t max_;
  std::vector<std::uint8_t> scale_;                   // sample value to 8 bits
  std::vector<std::array<std::uint8_t, 3>> palette_;  // index to blue, green, red
  std::uint8_t background_[3];                        // blue, green, red
  bool keepAlpha_;
};

}  // namespace jx::platform
