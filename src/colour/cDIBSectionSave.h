#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/OutputColourDepth.h"
#include "platform/surface/Bitmap.h"

namespace jx {

class cDIBSection;
class cPalette;

// Reduction of the colours before a bitmap below 24 bits is written.
enum ColourReductionMethod : std::int32_t {
  ReductionNone = 0,
  ReductionApplyPalette = 1,
  ReductionAutomatic = 2
};

// Writes a 24-bit DIB as an uncompressed BMP file at 1, 4, 8 or 24 bits per pixel.
class cDIBSectionSave {
 public:
  // True when the file was written in full. Below 24 bits the picture is drawn onto a palette
  // bitmap of the depth (colours matched to its table) and that bitmap is written; with
  // ReductionNone the matched colours are copied back into cDIB. At 8 bits an empty (or absent)
  // cPal is replaced by the halftone palette. Raises 17 when the file cannot be opened.
  bool Save(const std::string& sFileName, cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal,
            std::int32_t eOutputColourDepth, std::int32_t eColourReductionMethod);

  // The palette bitmap that Save writes below 24 bits, made in memory: the depth's colour table
  // (taking the halftone palette into cPal at 8 bits as Save does) and cDIB's colours matched to
  // it. With bCopyBack the matched colours go back into cDIB. nullptr at 24 bits, for a depth
  // outside 0 to 2, or when the bitmap cannot be made.
  std::unique_ptr<platform::Bitmap> MatchColours(cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal,
                                                 std::int32_t eOutputColourDepth, bool bCopyBack);

 private:
  // The reduction that ReductionApplyPalette and ReductionAutomatic run before drawing.
  void Reduce(cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal, std::int32_t eOutputColourDepth,
              std::int32_t eColourReductionMethod);
};

// The colour table written for a depth below 24 bits (2, 16 or 256 entries).
std::vector<platform::RgbQuad> ColourTableFor(std::int32_t eOutputColourDepth,
                                              std::unique_ptr<cPalette>& cPal);

}  // namespace jx
