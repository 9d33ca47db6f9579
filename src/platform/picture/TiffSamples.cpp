/*
 * Converts rows of packed samples into 8-bit pixels by looking values up in tables built once. The
 * constructor checks the layout, then fills scale_ and, for palette colour, palette_, with one
 * entry for each value a sample can take. Convert finds where a pixel's samples lie, Sample
 * unpacks them, and the tables give the bytes, with alpha kept or composited last. Convert changes
 * no member, so one object serves row after row.
 */
#include "platform/picture/TiffSamples.h"

#include <cstring>

#include "platform/picture/PictureReader.h"
#include "platform/picture/PremultipliedAlpha.h"

namespace jx::platform {

TiffSamples::TiffSamples(const Layout& layout, const std::uint16_t* red, const std::uint16_t* green,
                         const std::uint16_t* blue, RgbQuad background, bool keepAlpha)
    : layout_(layout),
      max_((std::uint32_t{1} << layout.bits) - 1),
      background_{background.blue, background.green, background.red},
      keepAlpha_(keepAlpha) {
  // Samples stored together must include the alpha sample: RGB with alpha needs at least 4, or
  // Convert would read the next pixel's first sample as alpha.
  if (layout_.bits < 1 || layout_.bits > 16 ||
      (layout_.samplesPerPixel != 0 && layout_.samplesPerPixel < Planes())) {
    FailInvalidPicture();
  }
  scale_.resize(std::size_t{max_} + 1);
  // Adding half of max_ rounds to nearest: at 2 bits, 1 gives (255 + 1) / 3 = 85.
  for (std::uint32_t v = 0; v <= max_; ++v) {
    scale_[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
  }
  if (layout_.colour == Colour::kPalette) {
    if (red == nullptr || green == nullptr || blue == nullptr) FailInvalidPicture();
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

std::uint64_t TiffSamples::RowBytes(std::uint64_t pixels) const {
  const std::uint64_t samples =
      layout_.samplesPerPixel == 0 ? 1 : static_cast<std::uint64_t>(layout_.samplesPerPixel);
  // Rounds up to whole bytes: 5 one-bit pixels give (5 + 7) / 8 = 1.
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
  // Most significant bit first; a sample of up to 16 bits touches at most three bytes, all
  // inside the row.
  const std::size_t bit = index * static_cast<std::size_t>(bits);
  const std::uint8_t* p = row + bit / 8;
  const int skip = static_cast<int>(bit % 8);
  // Drops the bits of earlier samples, then takes bytes only while bits are missing, so nothing
  // past the sample's last byte is read. At 12 bits, index 1 starts at bit 12: the low 4 bits of
  // byte 1, then all of byte 2.
  std::uint32_t v = *p & (0xFFu >> skip);
  int have = 8 - skip;
  while (have < bits) {
    v = v << 8 | *++p;
    have += 8;
  }
  return v >> (have - bits);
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
  const int n = PixelBytes();
  for (std::uint32_t x = 0; x < count; ++x, bgr += n) {
    switch (layout_.colour) {
      case Colour::kMinIsBlack:
        bgr[0] = bgr[1] = bgr[2] = scale_[sample(x, 0)];
        break;
      case Colour::kMinIsWhite:
        bgr[0] = bgr[1] = bgr[2] = scale_[max_ - sample(x, 0)];
        break;
      case Colour::kPalette:
        // A sample never exceeds max_, so the index stays inside the table.
        std::memcpy(bgr, palette_[sample(x, 0)].data(), 3);
        break;
      case Colour::kRgb:
        bgr[2] = scale_[sample(x, 0)];
        bgr[1] = scale_[sample(x, 1)];
        bgr[0] = scale_[sample(x, 2)];
        break;
    }
    if (layout_.alpha == Alpha::kNone) continue;
    const std::uint8_t a = scale_[sample(x, channels)];
    if (n == 4) {
      // Alpha is stored first because UnmultiplyAlpha gets only the pixel.
      bgr[3] = a;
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
