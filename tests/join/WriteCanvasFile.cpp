/*
 * Writes one finished canvas as a file of the kind asked for. An encoded format takes two steps:
 * the colours are matched to the depth, then the matched bitmap, or the canvas itself, is encoded.
 * Between the two the host handles its events and may stop the run while the target is still
 * untouched. A plain bitmap is saved in a single step, without that pause.
 */
#include "WriteCanvasFile.h"

#include <memory>

#include "colour/cPalette.h"
#include "join/output/HeldGifEncoder.h"
#include "join/plan/PathNames.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/gif/GifEncoder.h"
#include "platform/picture/Encoders.h"

namespace jx {

void SaveAsJPG(const platform::Bitmap& picture, const std::string& sFileName,
               std::uint8_t quality) {
  platform::WriteJpeg(picture, sFileName, quality);
}

namespace {

bool WriteBitmap(StepRunner& steps, int step, cDIBSection& canvas, test::BitmapSaver& saver,
                 const std::string& target, OutputColourDepth depth) {
  return steps.Step(step, [&] {
    std::unique_ptr<cPalette> palette;
    if (!saver.Save(target, canvas, palette, depth, ReductionNone)) {
      // A short write leaves a damaged file; it must not pass for the result.
      DeleteQuietly(target);
      // Raising leaves the step's function at once, so the deletion has to come first.
      Raise(err::kCustom, "The file could not be written in full (" + FileNameOf(target) + ")");
    }
  });
}

}  // namespace

std::unique_ptr<platform::Bitmap> MatchCanvasColours(cDIBSection& canvas, test::BitmapSaver& saver,
                                                     OutputColourDepth depth, OutputKind kind) {
  // Tested before the plain 24-bit case, because a GIF needs a palette bitmap at every depth and
  // EncodeCanvas dereferences it unchecked.
  if (kind == OutputKind::kGif && depth == Depth24Bit) return ReduceToGifPalette(canvas, saver);
  if (depth == Depth24Bit) return nullptr;
  // JPEG and WebP encode the canvas itself, which takes the matched colours.
  const bool copyBack = kind == OutputKind::kJpeg || kind == OutputKind::kWebp;
  std::unique_ptr<cPalette> palette;
  auto matched = saver.MatchColours(canvas, palette, depth, copyBack);
  // Raised here so that a null result keeps one meaning for the caller: encode the canvas as it
  // is.
  if (!matched) Raise(err::kOutOfMemory);
  return matched;
}

void EncodeCanvas(cDIBSection& canvas, const platform::Bitmap* matched, const std::string& target,
                  OutputKind kind, int quality, bool lossless) {
  const platform::Bitmap* picture = canvas.Dib();
  if (picture == nullptr) Raise(err::kOutOfMemory);
  if (kind == OutputKind::kJpeg) {
    // The cast keeps only the low 8 bits, so a quality of 256 would arrive as 0.
    SaveAsJPG(*picture, target, static_cast<std::uint8_t>(quality));
  } else if (kind == OutputKind::kWebp) {
    platform::WriteWebp(*picture, target, quality, lossless);
  } else if (kind == OutputKind::kGif) {
    platform::WriteGif(*matched, target);
  } else {
    platform::WritePng(matched ? *matched : *picture, target);
  }
}

bool WriteCanvasFile(JoinHost& host, StepRunner& steps, const WriteSteps& stepNumbers,
                     cDIBSection& canvas, test::BitmapSaver& saver, const std::string& target,
                     OutputColourDepth depth, OutputKind kind, bool& stopped) {
  // Cleared first, so that false with this still unset means a step failed.
  stopped = false;
  if (kind == OutputKind::kBitmap) {
    return WriteBitmap(steps, stepNumbers.save, canvas, saver, target, depth);
  }
  std::unique_ptr<platform::Bitmap> matched;
  if (!steps.Step(stepNumbers.save,
                  [&] { matched = MatchCanvasColours(canvas, saver, depth, kind); })) {
    return false;
  }
  // Events run before the question is asked, so a stop request they deliver is seen in time.
  host.DoEvents();
  if (host.StopRequested()) {
    stopped = true;
    return false;
  }
  return steps.Step(stepNumbers.encode, [&] {
    EncodeCanvas(canvas, matched.get(), target, kind, host.OutputQuality(), host.LosslessOutput());
  });
}

}  // namespace jx
