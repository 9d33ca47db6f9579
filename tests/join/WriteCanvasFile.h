#pragma once
// The whole-canvas writer the band engine replaced, kept to check that the bands give the
// same files.
#include <cstdint>
#include <memory>
#include <string>

#include "BitmapSaver.h"
#include "imaging/cDIBSection.h"
#include "join/host/JoinHost.h"
#include "join/output/OutputFormat.h"
#include "platform/core/StepRunner.h"

namespace jx {

// The step numbers of the three places that write a part.
struct WriteSteps {
  int save;    // the bitmap written, or the colours matched for an encoded format
  int encode;  // the JPEG, PNG, GIF or WebP encoded
};
inline constexpr WriteSteps kSplitPartSteps{248, 262};
inline constexpr WriteSteps kSingleOutputSteps{294, 308};
inline constexpr WriteSteps kLastPartSteps{320, 334};

// The colours of a whole canvas matched to the depth, as an encoded format takes them: the
// palette bitmap below 24 bits (a JPEG's canvas takes the matched colours too); for a GIF at
// 24 bits the canvas is first reduced to an optimal palette of 236 colours (or matched to the
// halftone table when the picture is too large and bright for that palette's sums). nullptr
// when the canvas is written as it is.
std::unique_ptr<platform::Bitmap> MatchCanvasColours(cDIBSection& canvas, test::BitmapSaver& saver,
                                                     OutputColourDepth depth, OutputKind kind);

// Encodes a canvas (or its matched bitmap) as a JPEG, PNG, GIF or WebP file under `target`.
void EncodeCanvas(cDIBSection& canvas, const platform::Bitmap* matched, const std::string& target,
                  OutputKind kind, int quality, bool lossless);

// Writes a finished canvas under `target` at the run's depth, in the kind of file the output's
// extension asks for: a bitmap through BitmapSaver, or the colours matched and encoded as
// above. Failures are reported at the steps given and leave no file under `target`. Returns true
// when the file was written in full; `stopped` is set when the host asked to stop before the
// file was begun.
bool WriteCanvasFile(JoinHost& host, StepRunner& steps, const WriteSteps& stepNumbers,
                     cDIBSection& canvas, test::BitmapSaver& saver, const std::string& target,
                     OutputColourDepth depth, OutputKind kind, bool& stopped);

// Writes a 24-bit picture as a JPEG at `quality`. Raises 5 "Cannot save the image. GDI+ Error:"
// with the encoder's code.
void SaveAsJPG(const platform::Bitmap& picture, const std::string& sFileName, std::uint8_t quality);

}  // namespace jx
