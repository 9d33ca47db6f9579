#pragma once
#include <memory>

#include "join/output/OutputFormat.h"

namespace jx {

class cDIBSection;
class cDIBSectionSave;

// The canvas reduced to an optimal palette of 236 colours and matched to it (or matched to the
// halftone table when the picture is too large and bright for that palette's sums), as an
// 8-bit palette bitmap.
std::unique_ptr<platform::Bitmap> ReduceToGifPalette(cDIBSection& canvas, cDIBSectionSave& saver);

// A palette file (a GIF) of a full-colour part: every pixel is held, the picture is reduced to
// an optimal palette of its own colours on Finish and then written by `write`, the format's own
// writer of palette pictures. Rows are blue-green-red, or with alpha after it (`setup.bits` 32),
// whose pixels below half opacity become the palette's transparent entry. The reduction fails at
// the save stage, the file at the encode stage.
std::unique_ptr<platform::RowEncoder> MakeHeldPaletteEncoder(const EncoderSetup& setup,
                                                             platform::PalettePictureWriter write);

}  // namespace jx
