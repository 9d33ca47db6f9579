/*
 * Turns rows of raw TIFF samples into 8-bit blue-green-red pixels, with or without an alpha byte.
 * The constructor checks the layout and builds the lookup tables; Convert then only reads them, so
 * one object serves row after row. Convert fetches samples through Level, which scales them to 8
 * bits, or through Sample when the raw number is needed as a palette index. Level itself uses
 * Sample for integers and reads floating-point values directly.
 */
#include "platform/formats/tiff/TiffSamples.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/picture/PictureReader.h"
#include "platform/rows/PremultipliedAlpha.h"

namespace jx::platform {

// Depths of 32 bits and more take a fixed max_, since shifting a 32-bit one by 32 is undefined.
// Level does not use max_ for floating-point samples.
TiffSamples::TiffSamples(const Layout& layout, const std::uint16_t* red, const std::uint16_t* green,
                         const std::uint16_t* blue, RgbQuad background, bool keepAlpha)
    : layout_(layout),
      max_(layout.floating || layout.bits >= 32 ? 0xFFFFFFFFu
                                                : (std::uint32_t{1} << layout.bits) - 1),
      background_{background.blue, background.green, background.red},
      keepAlpha_(keepAlpha) {
  // Samples stored together must cover at least the colour channels and alpha, or Convert would
  // read into the next pixel. A palette needs integers of at most 16 bits because its table has
  // 2^bits entries.
  if (!Takes(layout_.bits, layout_.floating) ||
      (layout_.samplesPerPixel != 0 && layout_.samplesPerPixel < Planes()) ||
      (layout_.colour == Colour::kPalette && (layout_.floating || layout_.bits > 16))) {
    FailInvalidPicture();
  }
  if (!layout_.floating && layout_.bits <= 16) {
    // Adding half of max_ makes the division round: with 4 bits, 7 becomes (7 * 255 + 7) / 15 =
    // 119. Deeper integers leave scale_ empty, which tells Level to compute instead.
    scale_.resize(std::size_t{max_} + 1);
    for (std::uint32_t v = 0; v <= max_; ++v) {
      scale_[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
    }
  }
  if (layout_.colour == Colour::kPalette) {
    if (red == nullptr || green == nullptr || blue == nullptr) FailInvalidPicture();
    // One entry above 255 marks all three tables as 16-bit, and the high byte of each entry is
    // kept: 0xFFFF gives 255. Shifting 8-bit tables the same way would turn every colour black.
    bool wide = false;
    for (std::uint32_t i = 0; i <= max_; ++i) {
      wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    }
    const int shift = wide ? 8 : 0;
    palette_.resize(std::size_t{max_} + 1);
    for (std::uint32_t i = 0; i <= max_; ++i) {
      palette_[i] = {static_cast<std::uint8_t>(blue[i] >> shift),
                     static_cast<std::uint8_t>(green[i] >> shift),
                     static_cast<std::uint8_t>(red[i] >> shift)};
    }
  }
}

bool TiffSamples::Takes(int bits, bool floating) {
  if (floating) return bits == 16 || bits == 32 || bits == 64;
  return (bits >= 1 && bits <= 16) || bits == 24 || bits == 32;
}

std::uint64_t TiffSamples::RowBytes(std::uint64_t pixels) const {
  const std::uint64_t samples =
      layout_.samplesPerPixel == 0 ? 1 : static_cast<std::uint64_t>(layout_.samplesPerPixel);
  // Rounded up to whole bytes: 10 pixels of 3 one-bit samples are 30 bits, so 4 bytes.
  return (pixels * samples * static_cast<std::uint64_t>(layout_.bits) + 7) / 8;
}

std::uint32_t TiffSamples::Sample(const std::uint8_t* row, std::size_t index) const {
  const int bits = layout_.bits;
  if (bits == 8) return row[index];
  if (bits == 16) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return v;
  }
  if (bits == 32) {
    std::uint32_t v;
    std::memcpy(&v, row + 4 * index, 4);
    return v;
  }
  if (bits == 24) {
    const std::uint8_t* p = row + 3 * index;
    if constexpr (std::endian::native == std::endian::little) {
      return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    }
    return std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16;
  }
  // Most significant bit first; a sample of up to 16 bits touches at most three bytes, all
  // inside the row.
  const std::size_t bit = index * static_cast<std::size_t>(bits);
  const std::uint8_t* p = row + bit / 8;
  const int skip = static_cast<int>(bit % 8);
  // Bits of the sample before are masked off, whole bytes are appended until there are enough, and
  // the surplus is shifted out. For 12 bits at index 1, skip is 4, so 4 bits and then 8 more make
  // 12 with no surplus.
  std::uint32_t v = *p & (0xFFu >> skip);
  int have = 8 - skip;
  while (have < bits) {
    v = v << 8 | *++p;
    have += 8;
  }
  return v >> (have - bits);
}

namespace {

// An IEEE half-precision number.
double HalfToDouble(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  double v;
  if (exponent == 0) {
    // Zero and subnormals, which have no implied leading bit.
    v = std::ldexp(mantissa, -24);
  } else if (exponent == 31) {
    v = mantissa != 0 ? std::nan("") : HUGE_VAL;
  } else {
    // 1024 is the implied leading bit: 1.0 has exponent 15 and mantissa 0, giving 1024 * 2^-10.
    v = std::ldexp(mantissa + 1024, exponent - 25);
  }
  return (h & 0x8000) != 0 ? -v : v;
}

// 0 to 1 as 0 to 255, rounded; beyond that range (and not a number) held at its ends.
std::uint8_t UnitTo8(double v) {
  // The negated test also catches not-a-number, whose conversion to an integer would be undefined.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(v * 255 + 0.5);
}

}  // namespace

std::uint8_t TiffSamples::Level(const std::uint8_t* row, std::size_t index, bool inverted) const {
  if (layout_.floating) {
    double v;
    if (layout_.bits == 16) {
      std::uint16_t h;
      std::memcpy(&h, row + 2 * index, 2);
      v = HalfToDouble(h);
    } else if (layout_.bits == 32) {
      float f;
      std::memcpy(&f, row + 4 * index, 4);
      v = f;
    } else {
      std::memcpy(&v, row + 8 * index, 8);
    }
    return UnitTo8(inverted ? 1 - v : v);
  }
  const std::uint32_t v = Sample(row, index);
  if (!scale_.empty()) return scale_[inverted ? max_ - v : v];
  // A 32-bit sample times 255 overflows 32 bits, hence the wider type.
  const std::uint64_t max = max_;
  const std::uint64_t level = ((inverted ? max - v : v) * std::uint64_t{255} + max / 2) / max;
  return static_cast<std::uint8_t>(level);
}

void TiffSamples::Convert(const std::uint8_t* const* planes, std::uint32_t count,
                          std::uint8_t* bgr) const {
  const bool together = layout_.samplesPerPixel != 0;
  const std::size_t step = together ? static_cast<std::size_t>(layout_.samplesPerPixel) : 1;
  const int channels = ColourChannels();
  // Where sample c of pixel x lies: its plane and its index in that plane's row.
  auto sample = [&](std::uint32_t x, int c) {
    return together ? Sample(planes[0], x * step + static_cast<std::size_t>(c))
                    : Sample(planes[c], x);
  };
  auto level = [&](std::uint32_t x, int c, bool inverted = false) {
    return together ? Level(planes[0], x * step + static_cast<std::size_t>(c), inverted)
                    : Level(planes[c], x, inverted);
  };
  const int n = PixelBytes();
  for (std::uint32_t x = 0; x < count; ++x, bgr += n) {
    switch (layout_.colour) {
      case Colour::kMinIsBlack:
        bgr[0] = bgr[1] = bgr[2] = level(x, 0);
        break;
      case Colour::kMinIsWhite:
        bgr[0] = bgr[1] = bgr[2] = level(x, 0, true);
        break;
      case Colour::kPalette:
        // The raw sample is at most max_, so it stays inside the table of max_ + 1 entries.
        std::memcpy(bgr, palette_[sample(x, 0)].data(), 3);
        break;
      case Colour::kRgb:
        bgr[2] = level(x, 0);
        bgr[1] = level(x, 1);
        bgr[0] = level(x, 2);
        break;
      case Colour::kCmyk: {
        // As libtiff turns 8-bit inks into colours: (255 - k) * (255 - ink) / 255.
        const unsigned white = 255u - level(x, 3);
        bgr[2] = static_cast<std::uint8_t>(white * (255u - level(x, 0)) / 255u);
        bgr[1] = static_cast<std::uint8_t>(white * (255u - level(x, 1)) / 255u);
        bgr[0] = static_cast<std::uint8_t>(white * (255u - level(x, 2)) / 255u);
        break;
      }
    }
    if (layout_.alpha == Alpha::kNone) continue;
    // Alpha follows the colour samples, so the channel count is its index in either storage.
    const std::uint8_t a = level(x, channels);
    if (n == 4) {
      bgr[3] = a;
      // The kept alpha is promised straight, so colours stored multiplied by it are divided back.
      if (layout_.alpha == Alpha::kAssociated) UnmultiplyAlpha(bgr);
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      bgr[c] = layout_.alpha == Alpha::kAssociated
                   ? CompositePremultiplied(bgr[c], a, background_[c])
                   : CompositeOverBackground(bgr[c], a, background_[c]);
    }
  }
}

}  // namespace jx::platform
