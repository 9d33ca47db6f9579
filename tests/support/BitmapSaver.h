#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "colour/cDIBSectionSave.h"

namespace jx {

class cDIBSection;
class cPalette;

// Reduction of the colours before a bitmap below 24 bits is written.
enum ColourReductionMethod : std::int32_t {
  ReductionNone = 0,
  ReductionApplyPalette = 1,
  ReductionAutomatic = 2
};

namespace test {

// The original whole-picture bitmap writer, kept to pin the files and palettes of the
// program's colour matching: writes a 24-bit DIB as an uncompressed BMP file at 1, 4, 8 or 24
// bits per pixel.
class BitmapSaver : public cDIBSectionSave {
 public:
  // True when the file was written in full. Below 24 bits the picture is drawn onto a palette
  // bitmap of the depth (colours matched to its table) and that bitmap is written; with
  // ReductionNone the matched colours are copied back into cDIB. At 8 bits an empty (or absent)
  // cPal is replaced by the halftone palette. Raises 17 when the file cannot be opened.
  bool Save(const std::string& sFileName, cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal,
            std::int32_t eOutputColourDepth, std::int32_t eColourReductionMethod);

 private:
  // The reduction that ReductionApplyPalette and ReductionAutomatic run before drawing.
  void Reduce(cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal, std::int32_t eOutputColourDepth,
              std::int32_t eColourReductionMethod);
};

}  // namespace test
}  // namespace jx
