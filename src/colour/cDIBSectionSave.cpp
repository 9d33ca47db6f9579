/*
 * Makes bitmaps of 1, 4 or 8 bits a pixel in memory and paints a 24-bit picture into them, so that
 * the painting matches the colours. The depth and the own colours, if set, settle the colour table
 * first; the bitmap is created with that table and selected into a memory surface for the
 * painting. The caller's palette is consulted only at 8 bits without own colours.
 */
#include "colour/cDIBSectionSave.h"

#include <algorithm>
#include <vector>

#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"
#include "platform/surface/BlockCopy.h"
#include "platform/surface/MemorySurface.h"

namespace jx {

namespace {

// The bits of a palette depth; 0 for 24 bits or a depth outside 0 to 2.
int BitsFor(std::int32_t depth) {
  return depth >= Depth1Bit && depth <= Depth8Bit ? BitsOf(static_cast<OutputColourDepth>(depth))
                                                  : 0;
}

// Palette entries count from 1 and table slots from 0, hence the i - 1. A palette of 300 colours
// gives its first 256 to a table of 256; a shorter one leaves the remaining slots at their initial
// value.
std::vector<platform::RgbQuad> TableFrom(const cPalette& palette, std::size_t size) {
  std::vector<platform::RgbQuad> table(size);
  const std::int32_t n = std::min<std::int32_t>(palette.Count(), static_cast<std::int32_t>(size));
  for (std::int32_t i = 1; i <= n; ++i) {
    table[static_cast<std::size_t>(i - 1)] =
        platform::RgbQuad{palette.Blue(i), palette.Green(i), palette.Red(i), 0};
  }
  return table;
}

}  // namespace

std::vector<platform::RgbQuad> ColourTableFor(std::int32_t eOutputColourDepth,
                                              std::unique_ptr<cPalette>& cPal,
                                              const std::vector<platform::RgbQuad>& own) {
  const int bits = BitsFor(eOutputColourDepth);
  if (!own.empty() && bits != 0) {
    // At 4 bits the size is 1 << 4 = 16: 5 own colours are followed by 11 copies of the first, and
    // 17 raise the error.
    const std::size_t size = std::size_t{1} << bits;
    if (own.size() > size) Raise(err::kInvalidCall);
    std::vector<platform::RgbQuad> table = own;
    table.resize(size, own.front());
    return table;
  }
  switch (eOutputColourDepth) {
    case Depth1Bit:
      return {platform::RgbQuad{0, 0, 0, 0}, platform::RgbQuad{255, 255, 255, 0}};
    case Depth4Bit: {
      cPalette sixteen;
      sixteen.Create16Colour();
      return TableFrom(sixteen, 16);
    }
    case Depth8Bit:
      if (!cPal || cPal->Count() == 0) {
        cPal = std::make_unique<cPalette>();
        cPal->CreateHalfTone();
      }
      return TableFrom(*cPal, 256);
    default:
      return {};
  }
}

std::unique_ptr<platform::Bitmap> cDIBSectionSave::MatchColours(cDIBSection& cDIB,
                                                                std::unique_ptr<cPalette>& cPal,
                                                                std::int32_t eOutputColourDepth,
                                                                bool bCopyBack) {
  const int bits = BitsFor(eOutputColourDepth);
  if (bits == 0) return nullptr;
  // Row length x height must fit 32 bits, as the file's size fields do.
  const std::int64_t row = platform::Bitmap::RowBytes(cDIB.Width(), bits);
  if (row < 0) Raise(err::kOverflow);
  // Called only for its range check, before ColourTableFor can replace cPal.
  CheckedMul(static_cast<std::int32_t>(row), cDIB.Height());
  auto bitmap =
      platform::Bitmap::CreateDib(cDIB.Width(), cDIB.Height(), static_cast<std::uint16_t>(bits),
                                  ColourTableFor(eOutputColourDepth, cPal, own_));
  // cPal may already hold the halftone palette here, even though no bitmap is returned.
  if (!bitmap) return nullptr;
  auto surface = platform::MemorySurface::CreateCompatible();
  if (!surface) return nullptr;
  platform::Bitmap* previous = surface->Select(bitmap.get());
  cDIB.PaintPicture(surface.get(), 0, 0, -1, -1, 0, 0, platform::kSrcCopy);
  // Reads the matched colours back from the surface, so the bitmap must still be selected.
  if (bCopyBack) cDIB.LoadPictureBlt(surface.get(), 0, 0, -1, -1, platform::kSrcCopy);
  surface->Select(previous);
  return bitmap;
}

}  // namespace jx
