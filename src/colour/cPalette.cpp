/*
 * Holds a list of colours, finds the nearest one to a given colour and fills the list with two
 * fixed sets. Callers number entries from 1, which leaves 0 free as the search's answer for no
 * match.
 */
#include "colour/cPalette.h"

#include <cstdlib>

#include "colour/ColourTree.h"
#include "platform/core/RuntimeError.h"

namespace jx {

// Both are defined here because the header only declares ColourTree, and destroying the unique_ptr
// to it needs the complete type.
cPalette::cPalette() = default;
cPalette::~cPalette() = default;

void cPalette::Add(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue) {
  entries_.push_back(PaletteEntry{Red, Green, Blue});
}

const PaletteEntry& cPalette::Entry(std::int32_t iIndex) const {
  if (iIndex < 1 || iIndex > Count()) Raise(err::kSubscriptOutOfRange);
  return entries_[static_cast<std::size_t>(iIndex - 1)];
}

std::int32_t cPalette::ClosestIndex(std::int32_t Red, std::int32_t Green, std::int32_t Blue) const {
  // 765 is 3 x 255, the distance from black to white. As the comparison below is strict, a palette
  // of black alone gives 0 for a white pixel.
  std::int32_t best = 765;
  std::int32_t result = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const PaletteEntry& e = entries_[i];
    if (e.Red == Red && e.Green == Green && e.Blue == Blue) return static_cast<std::int32_t>(i + 1);
    const std::int32_t d =
        std::abs(e.Red - Red) + std::abs(e.Green - Green) + std::abs(e.Blue - Blue);
    if (d < best) {
      best = d;
      result = static_cast<std::int32_t>(i + 1);
    }
  }
  return result;
}

void cPalette::Create16Colour() {
  // Black, the dark half, light grey, then the bright half.
  entries_ = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
              {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

void cPalette::CreateHalfTone() {
  // Five levels per channel, red fastest; the 131 entries after the cube stay black.
  entries_.assign(256, PaletteEntry{});
  std::size_t next = 0;
  for (int b = 0; b <= 256; b += 64) {
    for (int g = 0; g <= 256; g += 64) {
      for (int r = 0; r <= 256; r += 64) {
        // Steps of 64 end at 256, which would wrap to 0 in a byte, hence 255. Red 64, green 128,
        // blue 0 goes to position 1 + 5 x 2 = 11, entry number 12.
        entries_[next++] = PaletteEntry{static_cast<std::uint8_t>(r == 256 ? 255 : r),
                                        static_cast<std::uint8_t>(g == 256 ? 255 : g),
                                        static_cast<std::uint8_t>(b == 256 ? 255 : b)};
      }
    }
  }
}

}  // namespace jx
