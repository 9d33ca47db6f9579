#include "join/output/OutputFormat.h"

#include <algorithm>
#include <cctype>

#include "imaging/BitmapFileWriter.h"
#include "join/output/HeldGifEncoder.h"
#include "platform/compress/ParallelDeflate.h"
#include "platform/files/StagedFile.h"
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

std::unique_ptr<RowEncoder> MakeBmp(const EncoderSetup& s) {
  return MakeBitmapRowEncoder(s.file, s.width, s.height, s.bits, s.table);
}

std::unique_ptr<RowEncoder> MakeJpeg(const EncoderSetup& s) {
  return std::make_unique<platform::JpegBandWriter>(s.file.Stream(), s.width, s.height, s.quality,
                                                    s.iccProfile.get());
}

std::unique_ptr<RowEncoder> MakePng(const EncoderSetup& s) {
  return std::make_unique<platform::PngBandWriter>(s.file.Stream(), s.width, s.height, s.bits,
                                                   s.table, platform::DeflateThreads(),
                                                   s.iccProfile.get());
}

std::unique_ptr<RowEncoder> MakeGif(const EncoderSetup& s) {
  if (s.depth == Depth24Bit) return MakeHeldGifEncoder(s);
  return std::make_unique<platform::GifBandWriter>(s.file.Stream(), s.width, s.height, s.bits,
                                                   s.table, s.transparent);
}

std::unique_ptr<RowEncoder> MakeWebp(const EncoderSetup& s) {
  return platform::MakeWebpRowEncoder(s.file.Stream(), s.width, s.height, s.bits == 32, s.quality,
                                      s.lossless, s.iccProfile);
}

std::unique_ptr<RowEncoder> MakeTiff(const EncoderSetup& s) {
  return platform::MakeTiffBandWriter(s.file, s.width, s.height, s.bits, s.table,
                                      platform::DeflateThreads(), s.iccProfile.get());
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

}  // namespace

const std::vector<OutputFormatFacts>& OutputFormats() {
  // Far past any real profile, and inside the 32-bit sizes of a PNG chunk, a RIFF chunk and a
  // TIFF tag.
  constexpr std::size_t kLargeProfile = std::size_t{1} << 30;
  // clang-format off
  static const std::vector<OutputFormatFacts> formats{
      // kind, name, extensions, largest width and height, alpha, holding, palette rows,
      // stored bits at 1/4/8/24 opaque and with alpha, profile, written when saved, encoder
      {OutputKind::kBitmap, "BMP", {"bmp"}, 0, 0, AlphaStore::kNone, Holding::kStreams,
       PaletteRows::kIndices, {1, 4, 8, 24}, {0, 0, 0, 0}, 0, true, MakeBmp},
      {OutputKind::kJpeg, "JPEG", {"jpg", "jpeg", "jpe", "jfif"}, platform::kJpegMaxSide,
       platform::kJpegMaxSide, AlphaStore::kNone, Holding::kStreams, PaletteRows::kMatchedColours,
       {24, 24, 24, 24}, {0, 0, 0, 0}, platform::kJpegMaxProfileBytes, false, MakeJpeg},
      {OutputKind::kPng, "PNG", {"png"}, 0, 0, AlphaStore::kFullColour, Holding::kStreams,
       PaletteRows::kIndices, {1, 4, 8, 24}, {32, 32, 32, 32}, kLargeProfile, false, MakePng},
      // A transparent entry doubles a table of 2 or 16 colours; at 24 bits an optimal palette.
      {OutputKind::kGif, "GIF", {"gif"}, platform::kGifMaxSide, platform::kGifMaxSide,
       AlphaStore::kTransparentEntry, Holding::kWholeAt24Bits, PaletteRows::kIndices,
       {1, 4, 8, 8}, {2, 5, 8, 8}, 0, false, MakeGif},
      {OutputKind::kWebp, "WebP", {"webp"}, platform::kWebpMaxSide, platform::kWebpMaxSide,
       AlphaStore::kBesideColours, Holding::kWhole, PaletteRows::kMatchedColours,
       {24, 24, 24, 24}, {32, 32, 32, 32}, kLargeProfile, false, MakeWebp},
      {OutputKind::kTiff, "TIFF", {"tif", "tiff"}, 0, 0, AlphaStore::kFullColour,
       Holding::kStreams, PaletteRows::kIndices, {1, 4, 8, 24}, {32, 32, 32, 32}, kLargeProfile,
       false, MakeTiff},
      {OutputKind::kJxl, "JPEG XL", {"jxl"}, platform::kJxlMaxSide, platform::kJxlMaxSide,
       AlphaStore::kBesideColours, Holding::kWhole, PaletteRows::kMatchedColours,
       {24, 24, 24, 24}, {32, 32, 32, 32}, kLargeProfile, false, MakeJxl},
      {OutputKind::kAvif, "AVIF", {"avif"}, platform::kAvifMaxSide, platform::kAvifMaxSide,
       AlphaStore::kBesideColours, Holding::kWhole, PaletteRows::kMatchedColours,
       {24, 24, 24, 24}, {32, 32, 32, 32}, kLargeProfile, false, MakeAvif},
      {OutputKind::kHeic, "HEIC", {"heic", "heif"}, platform::kHeicMaxSide, platform::kHeicMaxSide,
       AlphaStore::kBesideColours, Holding::kWhole, PaletteRows::kMatchedColours,
       {24, 24, 24, 24}, {32, 32, 32, 32}, kLargeProfile, false, MakeHeic},
  };
  // clang-format on
  return formats;
}

const OutputFormatFacts& FactsOf(OutputKind kind) {
  return OutputFormats()[static_cast<std::size_t>(kind)];
}

OutputKind OutputKindOf(const std::string& extension) {
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const OutputFormatFacts& facts : OutputFormats()) {
    const auto& names = facts.extensions;
    if (std::find(names.begin(), names.end(), lower) != names.end()) return facts.kind;
  }
  return OutputKind::kBitmap;
}

std::int32_t VerticalLimitOf(OutputKind kind) {
  return FactsOf(kind).largestHeight;
}

bool HoldsAlpha(OutputKind kind) {
  return FactsOf(kind).alpha != AlphaStore::kNone;
}

OutputColourDepth ChooseOutputDepth(const std::vector<int>& bitDepths) {
  int maximum = 1;
  for (const int depth : bitDepths) maximum = std::max(maximum, depth);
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
