#include "join/WriteCanvasFile.h"

#include <memory>

#include "colour/OptimalReduction.h"
#include "colour/cPalette.h"
#include "join/PathNames.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/GifEncoder.h"

namespace jx {

void SaveAsJPG(const platform::Bitmap& picture, const std::string& sFileName,
               std::uint8_t quality) {
  platform::WriteJpeg(picture, sFileName, quality);
}

namespace {

bool WriteBitmap(StepRunner& steps, int step, cDIBSection& canvas, cDIBSectionSave& saver,
                 const std::string& target, OutputColourDepth depth) {
  return steps.Step(step, [&] {
    std::unique_ptr<cPalette> palette;
    if (!saver.Save(target, canvas, palette, depth, ReductionNone)) {
      // A short write leaves a damaged file; it must not pass for the result.
      DeleteQuietly(target);
      Raise(err::kCustom, "The file could not be written in full (" + FileNameOf(target) + ")");
    }
  });
}

}  // namespace

std::unique_ptr<platform::Bitmap> MatchCanvasColours(cDIBSection& canvas, cDIBSectionSave& saver,
                                                     OutputColourDepth depth, OutputKind kind) {
  // A GIF holds at most 256 colours: at 24 bits the picture is first reduced to an optimal
  // palette, as the bitmap writer's automatic reduction does for 8 bits, and matched to that.
  std::unique_ptr<cPalette> palette;
  OutputColourDepth tableDepth = depth;
  if (kind == OutputKind::kGif && depth == Depth24Bit) {
    try {
      ReduceToOptimalPalette(canvas, palette);
    } catch (const RuntimeError& e) {
      // The palette's 32-bit sums overflow once a colour box gathers some 8.4 million bright
      // pixels, which large joins reach. The picture and palette are then as they were, and
      // the picture is matched to the halftone table instead: a GIF rather than no file.
      if (e.Number() != err::kOverflow) throw;
      palette.reset();
    }
    tableDepth = Depth8Bit;
  }
  if (tableDepth == Depth24Bit) return nullptr;
  // JPEG and WebP encode the canvas itself, which takes the matched colours.
  const bool copyBack = kind == OutputKind::kJpeg || kind == OutputKind::kWebp;
  auto matched = saver.MatchColours(canvas, palette, tableDepth, copyBack);
  if (!matched) Raise(err::kOutOfMemory);
  return matched;
}

void EncodeCanvas(cDIBSection& canvas, const platform::Bitmap* matched, const std::string& target,
                  OutputKind kind, int quality, bool lossless) {
  const platform::Bitmap* picture = canvas.Dib();
  if (picture == nullptr) Raise(err::kOutOfMemory);
  if (kind == OutputKind::kJpeg) {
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
                     cDIBSection& canvas, cDIBSectionSave& saver, const std::string& target,
                     OutputColourDepth depth, OutputKind kind, bool& stopped) {
  stopped = false;
  if (kind == OutputKind::kBitmap) {
    return WriteBitmap(steps, stepNumbers.save, canvas, saver, target, depth);
  }
  std::unique_ptr<platform::Bitmap> matched;
  if (!steps.Step(stepNumbers.save,
                  [&] { matched = MatchCanvasColours(canvas, saver, depth, kind); })) {
    return false;
  }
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
