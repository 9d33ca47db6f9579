#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/cDIBSectionSave.h"

namespace jx {

// What kind of file a run writes, decided once from the output's extension. Every kind but the
// bitmap is encoded from the canvas in memory after its colours are matched to the run's depth.
enum class OutputKind {
  kBitmap,  // BMP at the run's depth, through cDIBSectionSave
  kJpeg,    // JPEG at quality 85 of the picture at the run's depth
  kPng,     // PNG at the run's depth (palette PNG below 24 bits)
  kGif,     // GIF of the picture at the run's depth; at 24 bits reduced to an optimal palette
  kWebp,    // WebP (lossy at the run's quality, or lossless) of the picture at the run's depth
};

inline constexpr int kJpegQuality = 85;

// A horizontal canvas never becomes this wide plus one; a wider picture starts the next part.
inline constexpr std::int32_t kHorizontalLimit = 16383;
// Formats that cannot hold taller pictures; a vertical join into them is cut into parts.
inline constexpr std::int32_t kJpegHeightLimit = 65500;
inline constexpr std::int32_t kGifHeightLimit = 65535;
inline constexpr std::int32_t kWebpHeightLimit = 16383;

// "jpg", "jpeg", "jpe" and "jfif" in any case give JPEG, "png" PNG, "gif" GIF, "webp" WebP,
// anything else a bitmap.
OutputKind OutputKindOf(const std::string& extension);

// True when the kind keeps transparency: PNG with alpha, GIF with one transparent entry, WebP
// with alpha. JPEG and bitmap files cannot.
bool HoldsAlpha(OutputKind kind);

// The tallest canvas a kind can hold, or 0 when the kind has no limit of its own.
std::int32_t VerticalLimitOf(OutputKind kind);

// The depth of a run from the bits per pixel of its readable inputs: the deepest decides, 1, 4
// and 8 keep their depth and anything else (2, 16, 24, 32) gives 24 bits; with no input deeper
// than 1 bit (or none readable) the output is 1 bit.
OutputColourDepth ChooseOutputDepth(const std::vector<int>& bitDepths);

// The bits per pixel of the picture in a file, from its header. Raises 53 or 481 like
// platform::ProbePicture.
int PicBitDepth(const std::string& sFileName);

}  // namespace jx
