#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture/PictureReader.h"
#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"
#include "platform/surface/OutputColourDepth.h"

namespace jx::platform {

class ByteSource;
class StagedFile;

inline constexpr int kJpegQuality = 85;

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
  StagedFile& file;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The rows: 24 blue-green-red, 32 with alpha after it, or 1, 4 or 8 for palette indices
  // packed at that depth (8 with a transparent entry: one index a byte).
  int bits = 24;
  std::vector<RgbQuad> table;            // the palette of 1, 4 and 8 bits
  int transparent = -1;                  // the transparent entry, or -1
  OutputColourDepth depth = Depth24Bit;  // the run's depth
  int quality = kJpegQuality;
  bool lossless = false;
  // The ICC profile the file embeds (formats whose row says embedsProfile); null: none.
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile{};
  int threads = 1;  // the encoder's share of the run's threads
};

using EncoderMaker = std::unique_ptr<RowEncoder> (*)(const EncoderSetup&);
// Writes a whole 8-bit palette picture into the staged file, `transparent` its clear entry or -1.
using PalettePictureWriter = void (*)(const Bitmap& picture, StagedFile& file, int transparent);

// How a format is written: what it keeps of transparency, how its encoder takes a part's rows
// and the colours below 24 bits, and its encoder.
struct FormatWriting {
  AlphaStore alpha = AlphaStore::kNone;
  Holding holding = Holding::kStreams;
  PaletteRows paletteRows = PaletteRows::kIndices;
  // The bits a pixel is stored in at run depths 1, 4, 8 and 24, opaque and keeping alpha.
  std::array<int, 4> storedBits{};
  std::array<int, 4> storedBitsWithAlpha{};  // 0 where the format holds no alpha
  // A failure writing the file is one of saving the picture rather than of encoding it.
  bool writtenWhenSaved = false;
  // Its encoder. A format held whole at 24 bits (Holding::kWholeAt24Bits) is a palette format:
  // at 24 bits the caller reduces the picture to 8 bits of its own colours (the colour reduction
  // lives above the formats) and hands it to writePalettePicture instead.
  EncoderMaker encoder = nullptr;
  PalettePictureWriter writePalettePicture = nullptr;
};

// A format that needs every pixel before the first is written, with alpha kept beside the colours
// (matched to the run's table below 24 bits): WebP, JPEG XL, AVIF, HEIC.
// clang-format off
constexpr FormatWriting HeldWhole(EncoderMaker encoder) {
  return {AlphaStore::kBesideColours, Holding::kWhole, PaletteRows::kMatchedColours,
          {24, 24, 24, 24}, {32, 32, 32, 32}, false, encoder};
}
// clang-format on

// A format written as the bands arrive, with palette indices below 24 bits and alpha at 32 bits
// whatever the depth: PNG, TIFF.
// clang-format off
constexpr FormatWriting StreamedWithPalette(EncoderMaker encoder) {
  return {AlphaStore::kFullColour, Holding::kStreams, PaletteRows::kIndices,
          {1, 4, 8, 24}, {32, 32, 32, 32}, false, encoder};
}
// clang-format on

// The facts of one picture format. Each format keeps its row in its own folder
// (formats/<name>/<Name>Format.cpp); Formats.cpp names every row once. The probe, the
// extensions the file dialogs, folder scans and completions offer, the output table's names,
// extensions and limits, and the Output dialog's list all come from these rows.
struct PictureFormat {
  const char* name;     // as messages name it: "PNG"
  const char* caption;  // as the Output dialog offers it
  std::vector<std::string>
      extensions;  // the files it reads, lower case; the first is the usual one
  // The extensions an output of this format may have, the first the one the Output dialog
  // stores; empty for a format that is read only.
  std::vector<std::string> writtenExtensions;
  // True when the first bytes (up to kPictureHeadBytes of them) announce the format.
  bool (*recognises)(const std::uint8_t* head, std::size_t size);
  std::unique_ptr<PictureReader> (*makeReader)(ByteSource& source, const PictureReading& limits);
  std::int32_t largestSide;    // the widest and tallest picture it writes; 0: no limit
  std::size_t largestProfile;  // the largest ICC profile a written file holds; 0: none
  // How it is written (for a format that is written).
  FormatWriting writing;
  bool Written() const { return !writtenExtensions.empty(); }
};

// Far past any real profile, and inside the 32-bit sizes of a PNG chunk, a RIFF chunk and a
// TIFF tag.
inline constexpr std::size_t kLargeProfile = std::size_t{1} << 30;

// The reader maker of a reader built from its source and limits.
template <typename Reader>
std::unique_ptr<PictureReader> MakeReaderOf(ByteSource& source, const PictureReading& limits) {
  return std::make_unique<Reader>(source, limits);
}

// Every format, in the order the Output dialog offers those written.
const std::vector<const PictureFormat*>& PictureFormats();

// Every extension the formats are read from, lower case, each once, in the formats' order. The
// readers choose by the first bytes, so these only decide what file dialogs, folder scans and
// completions offer.
const std::vector<std::string>& PictureExtensions();

// The first format whose first bytes `head` holds, or null.
const PictureFormat* FormatStartingWith(const std::uint8_t* head, std::size_t size);

// The format of that name ("JPEG XL"), or null.
const PictureFormat* FormatNamed(std::string_view name);

}  // namespace jx::platform
