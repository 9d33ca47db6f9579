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

  // Colours that MatchColours takes as the table instead of the depth's (see ColourTableFor);
  // empty: the depth's.
  void SetOwnColours(std::vector<platform::RgbQuad> colours) { own_ = std::move(colours); }

 private:
  std::vector<platform::RgbQuad> own_;
};

// The colour table written for a depth below 24 bits (2, 16 or 256 entries). With `own`
// colours (at most that many), those, filled up with repeats of the first (which nearest
// matching never picks, as it takes the first of equal colours); else the depth's fixed table.
std::vector<platform::RgbQuad> ColourTableFor(std::int32_t eOutputColourDepth,
                                              std::unique_ptr<cPalette>& cPal,
                                              const std::vector<platform::RgbQuad>& own = {});

}  // namespace jx
