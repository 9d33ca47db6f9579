#pragma once
#include <cstdint>

#include "colour/Progress.h"

namespace jx {

class cDIBSection;
class cPalette;

// How ApplyPalette finds the nearest palette colour of a pixel. Both give every pixel exactly
// the palette's ClosestIndex for the colour it has when it is reached.
enum class ColourLookup {
  kCached,    // PaletteLookup: the default
  kPlainScan  // cPalette::ClosestIndex for every pixel
};

// The order in which ApplyPalette visits the pixels. The result is defined column by column;
// row by row, with the diffused shares kept aside and added in the column order, gives the
// same pictures and walks memory in order. Only where a pixel may find no palette entry (and
// the call fail part way) are the columns kept, so that exactly the pixels before it change.
enum class PixelOrder { kRowsWhereSame, kColumns };

// Lowers the colours of 24-bit pictures in place: grey, black and white, or the colours of a
// palette, with error diffusion where asked. Pixels are handled column by column (columns
// outside, rows inside); each operation raises InitProgress with the offset of the last
// column's first byte, Progress after each column with that column's offset, and Complete
// with the milliseconds it took.
//
// Every operation refuses (error 5) a picture that has no pixels, and BlackAndWhite and
// ApplyPalette refuse two pictures of different sizes; nothing is changed then.
class cColourReduceDIB : public ProgressSource {
 public:
  // Every pixel of cTo becomes grey: (222 red + 707 green + 71 blue) / 1000, an exact half
  // to the even neighbour.
  void GrayScale(cDIBSection& cTo);

  // cFrom becomes grey, then black (grey 128 and below) or white, the error diffused to the
  // neighbours still to come; afterwards both pictures hold the black-and-white result.
  void BlackAndWhite(cDIBSection& cFrom, cDIBSection& cTo);

  // Every pixel becomes its nearest palette colour, with or without error diffusion;
  // afterwards both pictures hold the result. An empty palette (or one whose entries are all
  // at distance 765 from a pixel) fails with error 9 at that pixel, before any copy into
  // cFrom. Without a palette (nullptr) the call is refused with error 5.
  void ApplyPalette(cDIBSection& cFrom, cDIBSection& cTo, const cPalette* cPal, bool bDiffuseError);
  void ApplyPalette(cDIBSection& cFrom, cDIBSection& cTo, const cPalette& cPal,
                    bool bDiffuseError) {
    ApplyPalette(cFrom, cTo, &cPal, bDiffuseError);
  }

  void SetColourLookup(ColourLookup lookup) { lookup_ = lookup; }
  void SetPixelOrder(PixelOrder order) { order_ = order; }

 private:
  ColourLookup lookup_ = ColourLookup::kCached;
  PixelOrder order_ = PixelOrder::kRowsWhereSame;
};

}  // namespace jx
