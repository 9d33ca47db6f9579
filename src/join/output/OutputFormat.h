#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/OutputColourDepth.h"
#include "platform/formats/Formats.h"
#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx {

// What kind of file a run writes, decided once from the output's extension (or the format the
// run names): the place of its format in OutputFormats(). BMP to TIFF come first, in the order
// named here; every other written format of the registration list (platform/formats/Formats.cpp)
// follows in that list's order, as JPEG XL, AVIF and HEIC do (named here for the tests alone): a
// new format needs no name here.
enum class OutputKind { kBitmap, kJpeg, kPng, kGif, kWebp, kTiff, kJxl, kAvif, kHeic };

using platform::kJpegQuality;

// A horizontal canvas never becomes this wide plus one; a wider picture starts the next part.
inline constexpr std::int32_t kHorizontalLimit = 16383;

// How each format is written is its row's (platform/formats/Formats.h).
using platform::AlphaStore;
using platform::EncoderSetup;
using platform::FormatWriting;
using platform::Holding;
using platform::PaletteRows;

// Makes a part's encoder.
using EncoderMaker = std::function<std::unique_ptr<platform::RowEncoder>(const EncoderSetup&)>;

// The facts of one output format, all from its picture format's row (platform/formats): its
// names, extensions, limits and profile, how it is written, and its encoder.
struct OutputFormatFacts : platform::FormatWriting {
  OutputKind kind;
  const char* name;                     // as messages name it: "PNG"
  std::vector<std::string> extensions;  // lower case; the first is the usual one
  std::int32_t largestWidth;            // the widest part the format holds; 0: no limit
  std::int32_t largestHeight;           // the tallest, 0: no limit (a taller one is cut)
  // The largest ICC colour profile the file has a place for, in bytes; 0: it has none.
  std::size_t largestProfile;
  bool EmbedsProfile() const { return largestProfile > 0; }
  // The row's encoder, or for a palette format at 24 bits the reduction to its palette first.
  EncoderMaker makeEncoder;
};

// The row of a kind.
const OutputFormatFacts& FactsOf(OutputKind kind);

// Every format, in the order of OutputKind.
const std::vector<OutputFormatFacts>& OutputFormats();

// The kind whose extensions hold `extension` in any case; anything else gives a bitmap.
OutputKind OutputKindOf(const std::string& extension);

// True when the kind keeps transparency.
bool HoldsAlpha(OutputKind kind);

// The tallest part a kind can hold, or 0 when the kind has no limit of its own.
std::int32_t VerticalLimitOf(OutputKind kind);

// The depth of a run from the bits per pixel of its readable inputs: the deepest decides, 1, 4
// and 8 keep their depth and anything else (2, 16, 24, 32) gives 24 bits; with no input deeper
// than 1 bit (or none readable) the output is 1 bit.
OutputColourDepth ChooseOutputDepth(const std::vector<int>& bitDepths);

}  // namespace jx
