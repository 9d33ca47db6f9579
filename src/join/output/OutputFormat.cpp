/*
 * Keeps one table of how output formats are written and answers questions from it. An extension
 * becomes a kind through OutputKindOf, the kind is the index of its row in FactsOf, and the part
 * writer takes the limits, stored form and encoder maker from that row. The Make functions turn
 * the common EncoderSetup into the arguments each format's encoder wants. The table is built on
 * the first call that needs it and only read afterwards, so the row order is a rule the lookups
 * depend on. The choice of a run's colour depth stands apart and uses no row.
 */
#include "join/output/OutputFormat.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "imaging/BitmapFileWriter.h"
#include "join/output/HeldGifEncoder.h"
#include "platform/compress/ParallelDeflate.h"
#include "platform/files/StagedFile.h"
#include "platform/formats/Formats.h"
#include "platform/formats/avif/AvifWriter.h"
#include "platform/formats/gif/GifBandWriter.h"
#include "platform/formats/heif/HeicWriter.h"
#include "platform/formats/jpeg/JpegBandWriter.h"
#include "platform/formats/jxl/JxlWriter.h"
#include "platform/formats/png/PngBandWriter.h"
#include "platform/formats/tiff/TiffBandWriter.h"
#include "platform/picture/Encoders.h"

namespace jx {

namespace {

using platform::RowEncoder;

// The encoder's share, as far as deflating on more threads still pays.
int DeflateThreads(const EncoderSetup& s) {
  // The lower bound turns a share of 0 into one thread. std::clamp needs the upper bound to be at
  // least the lower, so platform::DeflateThreads() must give 1 or more.
  return std::clamp(s.threads, 1, platform::DeflateThreads());
}

std::unique_ptr<RowEncoder> MakeBmp(const EncoderSetup& s) {
  return MakeBitmapRowEncoder(s.file, s.width, s.height, s.bits, s.table);
}

// Strips pay from three threads: on two, drawing one band while the writing thread encodes the
// last keeps both busy, and strips would only add the starting of their encoders.
constexpr int kFewestJpegStripThreads = 3;

std::unique_ptr<RowEncoder> MakeJpeg(const EncoderSetup& s) {
  // All or nothing: a share of 2 becomes 1, while a share of 3 or more is passed on whole.
  const int threads = s.threads >= kFewestJpegStripThreads ? s.threads : 1;
  return std::make_unique<platform::JpegBandWriter>(s.file.Stream(), s.width, s.height, s.quality,
                                                    s.iccProfile.get(), threads);
}

// At full colour the part writer leaves the table empty. Below that, rows come packed at `bits` as
// indices into it.
std::unique_ptr<RowEncoder> MakePng(const EncoderSetup& s) {
  return std::make_unique<platform::PngBandWriter>(s.file.Stream(), s.width, s.height, s.bits,
                                                   s.table, DeflateThreads(s), s.iccProfile.get());
}

std::unique_ptr<RowEncoder> MakeGif(const EncoderSetup& s) {
  if (s.depth == Depth24Bit) return MakeHeldGifEncoder(s);
  // Below 24 bits the rows are already indices into `table`. `transparent` is the entry kept for
  // transparent pixels, or -1 for an opaque part.
  return std::make_unique<platform::GifBandWriter>(s.file.Stream(), s.width, s.height, s.bits,
                                                   s.table, s.transparent);
}

// The test for 32 bits is the alpha flag. Matched colours arrive as full-colour rows even for a
// part of lower depth, so `bits` is 24 or 32 here and no table is passed.
std::unique_ptr<RowEncoder> MakeWebp(const EncoderSetup& s) {
  return platform::MakeWebpRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality,
                                      s.lossless, s.iccProfile);
}

std::unique_ptr<RowEncoder> MakeTiff(const EncoderSetup& s) {
  return platform::MakeTiffBandWriter(s.file, s.width, s.height, s.bits, s.table, DeflateThreads(s),
                                      s.iccProfile.get());
}

std::unique_ptr<RowEncoder> MakeJxl(const EncoderSetup& s) {
  return platform::MakeJxlRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality,
                                     s.lossless, s.iccProfile);
}

std::unique_ptr<RowEncoder> MakeAvif(const EncoderSetup& s) {
  return platform::MakeAvifRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality,
                                      s.lossless, s.iccProfile);
}

std::unique_ptr<RowEncoder> MakeHeic(const EncoderSetup& s) {
  return platform::MakeHeicRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality,
                                      s.lossless, s.iccProfile);
}

// A written format's row: its names, extensions, limits and profile from the format's own row
// (platform/formats), the rest as this table gives it.
OutputFormatFacts Row(OutputKind kind, std::string_view formatName, AlphaStore alpha,
                      Holding holding, PaletteRows paletteRows, std::array<int, 4> storedBits,
                      std::array<int, 4> storedBitsWithAlpha, bool writtenWhenSaved,
                      EncoderMaker makeEncoder) {
  const platform::PictureFormat* format = platform::FormatNamed(formatName);
  // A misspelt name, or a format that is only read, stops the table from being built at all,
  // instead of leaving a row without an encoder.
  if (format == nullptr || !format->Written()) {
    throw std::logic_error("no written picture format " + std::string(formatName));
  }
  // The format has a single limit for its sides, so it is given twice, for the width and for the
  // height.
  return {kind,
          format->name,
          format->writtenExtensions,
          format->largestSide,
          format->largestSide,
          alpha,
          holding,
          paletteRows,
          storedBits,
          storedBitsWithAlpha,
          format->largestProfile,
          writtenWhenSaved,
          makeEncoder};
}

}  // namespace

// Rows must stand in the order of OutputKind, because FactsOf finds them by position: kGif is 3
// and so the fourth row. The static is initialised once even when threads race to it, and
// references to its rows stay valid while the program runs. If Row throws, the next call tries
// again.
const std::vector<OutputFormatFacts>& OutputFormats() {
  using enum AlphaStore;
  using enum Holding;
  using enum PaletteRows;
  // clang-format off
  static const std::vector<OutputFormatFacts> formats{
      // kind, format, alpha, holding, palette rows, stored bits at 1/4/8/24 opaque and with
      // alpha, written when saved, encoder
      Row(OutputKind::kBitmap, "BMP", kNone, kStreams, kIndices, {1, 4, 8, 24}, {0, 0, 0, 0},
          true, MakeBmp),
      Row(OutputKind::kJpeg, "JPEG", kNone, kStreams, kMatchedColours, {24, 24, 24, 24},
          {0, 0, 0, 0}, false, MakeJpeg),
      Row(OutputKind::kPng, "PNG", kFullColour, kStreams, kIndices, {1, 4, 8, 24},
          {32, 32, 32, 32}, false, MakePng),
      // A transparent entry doubles a table of 2 or 16 colours; at 24 bits an optimal palette.
      Row(OutputKind::kGif, "GIF", kTransparentEntry, kWholeAt24Bits, kIndices, {1, 4, 8, 8},
          {2, 5, 8, 8}, false, MakeGif),
      Row(OutputKind::kWebp, "WebP", kBesideColours, kWhole, kMatchedColours, {24, 24, 24, 24},
          {32, 32, 32, 32}, false, MakeWebp),
      Row(OutputKind::kTiff, "TIFF", kFullColour, kStreams, kIndices, {1, 4, 8, 24},
          {32, 32, 32, 32}, false, MakeTiff),
      Row(OutputKind::kJxl, "JPEG XL", kBesideColours, kWhole, kMatchedColours, {24, 24, 24, 24},
          {32, 32, 32, 32}, false, MakeJxl),
      Row(OutputKind::kAvif, "AVIF", kBesideColours, kWhole, kMatchedColours, {24, 24, 24, 24},
          {32, 32, 32, 32}, false, MakeAvif),
      Row(OutputKind::kHeic, "HEIC", kBesideColours, kWhole, kMatchedColours, {24, 24, 24, 24},
          {32, 32, 32, 32}, false, MakeHeic),
  };
  // clang-format on
  return formats;
}

const OutputFormatFacts& FactsOf(OutputKind kind) {
  // The index is not checked, so a kind must have a row.
  return OutputFormats()[static_cast<std::size_t>(kind)];
}

OutputKind OutputKindOf(const std::string& extension) {
  std::string lower = extension;
  // Going through unsigned char matters: std::tolower is undefined for a negative char, which a
  // byte above 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The first row that lists the extension wins if two share one.
  for (const OutputFormatFacts& facts : OutputFormats()) {
    const auto& names = facts.extensions;
    if (std::find(names.begin(), names.end(), lower) != names.end()) return facts.kind;
  }
  // A caller can't tell an unknown extension from a bitmap's own by the result.
  return OutputKind::kBitmap;
}

std::int32_t VerticalLimitOf(OutputKind kind) {
  // Since 0 stands for no limit, callers must test for it before comparing a height with it.
  return FactsOf(kind).largestHeight;
}

bool HoldsAlpha(OutputKind kind) {
  // A single transparent entry counts too, so GIF gives true although its pixels are either opaque
  // or transparent.
  return FactsOf(kind).alpha != AlphaStore::kNone;
}

OutputColourDepth ChooseOutputDepth(const std::vector<int>& bitDepths) {
  // Starting at 1 covers an empty list.
  int maximum = 1;
  for (const int depth : bitDepths) maximum = std::max(maximum, depth);
  // Only the deepest value is looked at: depths 2 and 8 give 8 bits, but 1 and 2 give 24, as 2 has
  // no case of its own.
  switch (maximum) {
    case 1:
      return Depth1Bit;
    case 4:
      return Depth4Bit;
    case 8:
      return Depth8Bit;
    default:
      return Depth24Bit;
  }
}

}  // namespace jx
