#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/OutputColourDepth.h"
#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx {

namespace platform {
class StagedFile;
}

// What kind of file a run writes, decided once from the output's extension (or the format the
// run names). What each kind is and can do is its row in the table below.
enum class OutputKind { kBitmap, kJpeg, kPng, kGif, kWebp, kTiff, kJxl, kAvif, kHeic };

inline constexpr int kJpegQuality = 85;

// A horizontal canvas never becomes this wide plus one; a wider picture starts the next part.
inline constexpr std::int32_t kHorizontalLimit = 16383;

// How a format keeps transparency when the run keeps it.
enum class AlphaStore {
  kNone,              // it cannot: the background is drawn opaque
  kFullColour,        // red-green-blue-alpha at 32 bits, whatever the run's depth
  kBesideColours,     // the colours matched to the run's depth, the alpha kept beside them
  kTransparentEntry,  // one palette entry for the pixels below half opacity
};

// How a format's encoder takes a part's rows.
enum class Holding {
  kStreams,        // written as the bands arrive
  kWholeAt24Bits,  // streamed below 24 bits; at 24 bits every pixel is needed first
  kWhole,          // every pixel is needed before the first is written
};

// How an encoder below 24 bits takes the colours matched to the run's table.
enum class PaletteRows {
  kIndices,         // palette indices packed at the depth, leftmost pixel in the high bits
  kMatchedColours,  // the table's colours at full colour (no palette in the file)
};

// What an encoder is made with.
struct EncoderSetup {
  platform::StagedFile& file;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The rows: 24 blue-green-red, 32 with alpha after it, or 1, 4 or 8 for palette indices
  // packed at that depth (8 with a transparent entry: one index a byte).
  int bits = 24;
  std::vector<platform::RgbQuad> table;  // the palette of 1, 4 and 8 bits
  int transparent = -1;                  // the transparent entry, or -1
  OutputColourDepth depth = Depth24Bit;  // the run's depth
  int quality = kJpegQuality;
  bool lossless = false;
  // The ICC profile the file embeds (formats whose row says embedsProfile); null: none.
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile{};
  int threads = 1;  // the encoder's share of the run's threads
};

using EncoderMaker = std::unique_ptr<platform::RowEncoder> (*)(const EncoderSetup&);

// The facts of one output format: its names, extensions, limits and profile are its picture
// format's (platform/formats/Formats.h); how runs are planned for it and its encoder are its row
// in the table here.
struct OutputFormatFacts {
  OutputKind kind;
  const char* name;                     // as messages name it: "PNG"
  std::vector<std::string> extensions;  // lower case; the first is the usual one
  std::int32_t largestWidth;            // the widest part the format holds; 0: no limit
  std::int32_t largestHeight;           // the tallest, 0: no limit (a taller one is cut)
  AlphaStore alpha;
  Holding holding;
  PaletteRows paletteRows;
  // The bits a pixel is stored in at run depths 1, 4, 8 and 24, opaque and keeping alpha.
  std::array<int, 4> storedBits;
  std::array<int, 4> storedBitsWithAlpha;  // 0 where the format holds no alpha
  // The largest ICC colour profile the file has a place for, in bytes; 0: it has none.
  std::size_t largestProfile;
  bool EmbedsProfile() const { return largestProfile > 0; }
  // A failure writing the file is one of saving the picture rather than of encoding it.
  bool writtenWhenSaved;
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
