#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/OutputColourDepth.h"
#include "platform/surface/Bitmap.h"

namespace jx {

class cDIBSection;
class cPalette;

// Matches a 24-bit picture's colours to the table of a bitmap depth below 24 bits.
class cDIBSectionSave {
 public:
  // The palette bitmap of the depth, made in memory: the depth's colour table (at 8 bits an
  // empty or absent cPal is replaced by the halftone palette, which is handed back in cPal)
  // and cDIB's colours matched to it. With bCopyBack the matched colours go back into cDIB.
  // nullptr at 24 bits, for a depth outside 0 to 2, or when the bitmap cannot be made.
  std::unique_ptr<platform::Bitmap> MatchColours(cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal,
                                                 std::int32_t eOutputColourDepth, bool bCopyBack);
};

// The colour table written for a depth below 24 bits (2, 16 or 256 entries).
std::vector<platform::RgbQuad> ColourTableFor(std::int32_t eOutputColourDepth,
                                              std::unique_ptr<cPalette>& cPal);

}  // namespace jx
