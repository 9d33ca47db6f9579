#include "join/output/OutputFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "join/output/HeldGifEncoder.h"
#include "platform/formats/Formats.h"

namespace jx {

namespace {

// The formats listed first, in the order of OutputKind (the help and the completions list them
// so); the other written formats follow in the registration list's order.
constexpr std::array<std::string_view, 6> kFirstFormats{"BMP", "JPEG", "PNG",
                                                        "GIF", "WebP", "TIFF"};

// The encoder of a format's row. A palette format held whole at 24 bits gets its rows reduced to
// an optimal palette here (the reduction lives above the formats), then written by the row's
// writer of palette pictures.
EncoderMaker EncoderOf(const platform::PictureFormat& format) {
  const FormatWriting& writing = format.writing;
  if (writing.holding != Holding::kWholeAt24Bits) return writing.encoder;
  if (writing.writePalettePicture == nullptr) {
    throw std::logic_error(std::string(format.name) + " has no writer of palette pictures");
  }
  return [&writing](const EncoderSetup& s) {
    return s.depth == Depth24Bit ? MakeHeldPaletteEncoder(s, writing.writePalettePicture)
                                 : writing.encoder(s);
  };
}

OutputFormatFacts FactsFrom(OutputKind kind, const platform::PictureFormat& format) {
  return {format.writing,        kind,
          format.name,           format.writtenExtensions,
          format.largestSide,    format.largestSide,
          format.largestProfile, EncoderOf(format)};
}

}  // namespace

const std::vector<OutputFormatFacts>& OutputFormats() {
  static const std::vector<OutputFormatFacts> formats = [] {
    std::vector<const platform::PictureFormat*> order;
    for (const std::string_view name : kFirstFormats) {
      const platform::PictureFormat* format = platform::FormatNamed(name);
      if (format == nullptr || !format->Written()) {
        throw std::logic_error("no written picture format " + std::string(name));
      }
      order.push_back(format);
    }
    for (const platform::PictureFormat* format : platform::PictureFormats()) {
      if (format->Written() && std::find(order.begin(), order.end(), format) == order.end()) {
        order.push_back(format);
      }
    }
    std::vector<OutputFormatFacts> all;
    for (const platform::PictureFormat* format : order) {
      all.push_back(FactsFrom(static_cast<OutputKind>(all.size()), *format));
    }
    return all;
  }();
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
