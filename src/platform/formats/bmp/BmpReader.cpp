#include "platform/formats/bmp/BmpReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/formats/bmp/BmpClaim.h"
#include "platform/formats/bmp/RunLengthRows.h"

namespace jx::platform {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Bytes of one stored row before padding, and with it.
std::int64_t PackedRowBytes(const BmpLayout& l) {
  return (std::int64_t{l.width} * l.bitCount + 7) / 8;
}
std::int64_t StoredRowBytes(const BmpLayout& l) {
  return (std::int64_t{l.width} * l.bitCount + 31) / 32 * 4;
}

// One colour channel of a bit-field pixel, scaled to 8 bits through a table.
class Channel {
 public:
  explicit Channel(std::uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    shift_ = std::countr_zero(mask);
    const int bits = 32 - std::countl_zero(mask >> shift_);
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    if (bits <= 16) {
      table_.resize(static_cast<std::size_t>(max) + 1);
      for (std::uint64_t v = 0; v <= max; ++v) {
        table_[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
      }
    } else {
      max_ = max;
    }
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (mask_ == 0) return 0;
    const std::uint32_t v = (pixel & mask_) >> shift_;
    if (!table_.empty()) return table_[v];
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
  }
  bool Empty() const { return mask_ == 0; }

 private:
  std::uint32_t mask_;
  int shift_ = 0;
  std::uint64_t max_ = 1;
  std::vector<std::uint8_t> table_;
};

// Colour-table entries as blue, green, red; indices past the stored entries show black.
using Palette = std::array<std::uint8_t, 256 * 3>;

void IndexedRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, int bits,
                const Palette& palette) {
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::int32_t x = 0; x < width; x += perByte, ++in) {
    const unsigned byte = *in;
    const int n = std::min<std::int32_t>(perByte, width - x);
    for (int i = 0; i < n; ++i, out += 3) {
      const unsigned index = (byte >> (8 - bits * (i + 1))) & mask;
      std::memcpy(out, &palette[index * 3], 3);
    }
  }
}

}  // namespace

BmpReader::BmpReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits) {}

BmpLayout BmpReader::ReadLayout() {
  const std::uint64_t fileSize = source_.Size();
  std::uint8_t h[kFileHeaderSize + 124 + 16] = {};
  const std::size_t got = source_.Read(h, sizeof h);
  if (got < kFileHeaderSize + 12) FailInvalidPicture();

  BmpLayout l;
  l.dataOffset = U32(h + 10);
  l.headerSize = U32(h + 14);
  const std::uint8_t* info = h + kFileHeaderSize;
  switch (l.headerSize) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
      break;
    default:
      FailInvalidPicture();
  }
  if (got < kFileHeaderSize + l.headerSize) FailInvalidPicture();
  std::uint32_t coloursUsed = 0;
  std::int64_t height = 0;
  if (l.headerSize == 12) {
    l.width = U16(info + 4);
    height = U16(info + 6);
    l.bitCount = U16(info + 10);
    l.paletteEntrySize = 3;
  } else {
    l.width = static_cast<std::int32_t>(U32(info + 4));
    height = static_cast<std::int32_t>(U32(info + 8));
    l.bitCount = U16(info + 14);
    if (l.headerSize >= 20) l.compression = U32(info + 16);
    if (l.headerSize >= 36) coloursUsed = U32(info + 32);
  }
  if (height < 0) {
    l.topDown = true;
    height = -height;
  }
  if (l.width <= 0 || height <= 0 || height > std::numeric_limits<std::int32_t>::max()) {
    FailInvalidPicture();
  }
  l.height = static_cast<std::int32_t>(height);

  // Which compression goes with which depth; the 64-byte header's 3 and 4 are other codings.
  const int b = l.bitCount;
  switch (l.compression) {
    case kRgb:
      if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
        FailInvalidPicture();
      }
      break;
    case kRle8:
      if (b != 8) FailInvalidPicture();
      break;
    case kRle4:
      if (b != 4) FailInvalidPicture();
      break;
    case kBitFields:
    case kAlphaBitFields:
      if ((b != 16 && b != 32) || l.headerSize == 64) FailInvalidPicture();
      break;
    default:
      FailInvalidPicture();
  }

  std::uint32_t paletteOffset = kFileHeaderSize + l.headerSize;
  if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
    // A 40-byte header has its masks after it; longer ones hold them.
    const std::uint32_t count = l.compression == kAlphaBitFields ? 4 : 3;
    if (l.headerSize == 40) {
      if (got < paletteOffset + count * 4) FailInvalidPicture();
      paletteOffset += count * 4;
    } else if (l.headerSize < 52 + (count == 4 ? 4u : 0u)) {
      FailInvalidPicture();
    }
    for (std::uint32_t i = 0; i < count; ++i) l.masks[i] = U32(info + 40 + i * 4);
    if (count == 3 && l.headerSize >= 56) l.masks[3] = U32(info + 52);
    l.alpha = l.masks[3] != 0;
  } else if (b == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (b == 32) {
    l.masks = {0xFF0000, 0xFF00, 0xFF, 0};
  }
  if (l.dataOffset < paletteOffset || l.dataOffset >= fileSize) FailInvalidPicture();

  if (b <= 8) {
    const std::uint32_t full = 1u << b;
    const std::uint32_t declared = coloursUsed != 0 && coloursUsed < full ? coloursUsed : full;
    const std::uint32_t room = (l.dataOffset - paletteOffset) / l.paletteEntrySize;
    l.paletteEntries = std::min(declared, room);  // short palettes are read as far as they go
    if (l.paletteEntries == 0) FailInvalidPicture();
    l.paletteOffset = paletteOffset;
  }

  CheckRowSize(l.width, l.height, limits_, StoredRowBytes(l));
  if (l.compression == kRle8 || l.compression == kRle4) {
    CheckRunLengthBmpClaim(static_cast<std::uint64_t>(l.width),
                           static_cast<std::uint64_t>(l.height), fileSize);
  } else {
    // Every stored row must be in the file (the last one may lack its padding), so a header
    // that claims more than the file holds fails before anything is allocated.
    const std::int64_t need =
        std::int64_t{l.dataOffset} + StoredRowBytes(l) * (l.height - 1) + PackedRowBytes(l);
    if (need < 0 || static_cast<std::uint64_t>(need) > fileSize) FailInvalidPicture();
  }
  return l;
}

std::unique_ptr<Bitmap> BmpReader::ReadPicture() {
  return DecodeWhole(ReadLayout());
}

std::unique_ptr<Bitmap> BmpReader::DecodeWhole(const BmpLayout& l) {
  const bool rle = l.compression == kRle8 || l.compression == kRle4;
  // Pixels a run-length picture skips are clear where alpha is kept.
  auto picture = NewPicture(l.width, l.height, limits_, rle);
  if (rle) {
    ReadRle(l, *picture);
  } else if (!ReadRows(l, *picture, l.alpha)) {
    // Alpha declared but zero everywhere: writers that fill no alpha mean an opaque picture.
    ReadRows(l, *picture, false);
  }
  return picture;
}

namespace {

Palette ReadPalette(ByteSource& source, const BmpLayout& l) {
  Palette palette{};
  std::vector<std::uint8_t> raw(std::size_t{l.paletteEntries} * l.paletteEntrySize);
  if (!source.Seek(l.paletteOffset) || source.Read(raw.data(), raw.size()) != raw.size()) {
    FailInvalidPicture();
  }
  for (std::uint32_t i = 0; i < l.paletteEntries; ++i) {
    std::memcpy(&palette[i * 3], &raw[i * std::size_t(l.paletteEntrySize)], 3);
  }
  return palette;
}

// The colours a palette picture can show: its table as far as its depth reaches, black where
// a short table leaves indices without an entry, the background where runs skip pixels.
std::shared_ptr<const PaletteColours> ReadColours(ByteSource& source, const BmpLayout& l) {
  const Palette palette = ReadPalette(source, l);
  auto colours = std::make_shared<PaletteColours>();
  const std::uint32_t reach = std::uint32_t{1} << l.bitCount;
  const std::uint32_t entries = std::min(l.paletteEntries, reach);
  auto add = [&](RgbQuad c) {
    if (std::find(colours->colours.begin(), colours->colours.end(), c) == colours->colours.end()) {
      colours->colours.push_back(c);
    }
  };
  for (std::uint32_t i = 0; i < entries; ++i) {
    add(RgbQuad{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], 0});
  }
  if (entries < reach) add(RgbQuad{0, 0, 0, 0});
  colours->showsBackground = l.compression == kRle8 || l.compression == kRle4;
  return colours;
}

}  // namespace

PictureInfo BmpReader::ReadInfo() {
  const BmpLayout l = ReadLayout();
  PictureInfo info{l.width, l.height, l.bitCount};
  if (l.bitCount <= 8) info.palette = ReadColours(source_, l);
  return info;
}

namespace {

// Turns one stored row (plain or bit-field) into blue-green-red.
class RowConverter {
 public:
  RowConverter(const BmpLayout& l, const Palette& palette, bool useAlpha, RgbQuad background,
               bool keepAlpha = false)
      : l_(l),
        palette_(palette),
        bg_(background),
        useAlpha_(useAlpha),
        keepAlpha_(useAlpha && keepAlpha),
        plain32_(l.bitCount == 32 && !useAlpha && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 &&
                 l.masks[2] == 0xFF),
        red_(l.masks[0]),
        green_(l.masks[1]),
        blue_(l.masks[2]),
        alpha_(l.masks[3]) {}

  // Alpha values met so far, ORed together.
  std::uint32_t AlphaSeen() const { return alphaSeen_; }
  // Of a converted pixel: 4 where alpha is used and kept.
  int PixelBytes() const { return keepAlpha_ ? 4 : 3; }

  void operator()(const std::uint8_t* in, std::uint8_t* out) {
    const std::int32_t w = l_.width;
    if (l_.bitCount == 24) {
      std::memcpy(out, in, std::size_t(w) * 3);
    } else if (l_.bitCount <= 8) {
      IndexedRow(in, out, w, l_.bitCount, palette_);
    } else if (plain32_) {
      for (std::int32_t x = 0; x < w; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    } else {
      const bool wide = l_.bitCount == 32;
      const std::size_t n = keepAlpha_ ? 4 : 3;
      for (std::int32_t x = 0; x < w; ++x, out += n) {
        std::uint32_t p;
        if (wide) {
          p = U32(in);
          in += 4;
        } else {
          p = U16(in);
          in += 2;
        }
        out[0] = blue_(p);
        out[1] = green_(p);
        out[2] = red_(p);
        if (useAlpha_) {
          const std::uint8_t a = alpha_(p);
          alphaSeen_ |= a;
          if (keepAlpha_) {
            out[3] = a;
            continue;
          }
          out[0] = CompositeOverBackground(out[0], a, bg_.blue);
          out[1] = CompositeOverBackground(out[1], a, bg_.green);
          out[2] = CompositeOverBackground(out[2], a, bg_.red);
        }
      }
    }
  }

 private:
  const BmpLayout& l_;
  const Palette& palette_;
  RgbQuad bg_;
  bool useAlpha_;
  bool keepAlpha_;
  bool plain32_;
  Channel red_, green_, blue_, alpha_;
  std::uint32_t alphaSeen_ = 0;
};

// Stored rows are read a band at a time, at most this many rows or bytes (one row at least).
constexpr std::int32_t kBandRows = 64;
constexpr std::int64_t kBandBytes = 4 << 20;

std::int32_t BandRows(const BmpLayout& l) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(kBandBytes / StoredRowBytes(l), 1, std::min(kBandRows, l.height)));
}

// Stored rows [first, first + count) from their place in the file; the picture's last stored
// row may lack its padding.
void ReadStoredRows(ByteSource& source, const BmpLayout& l, std::int32_t first, std::int32_t count,
                    std::uint8_t* out) {
  const std::int64_t stored = StoredRowBytes(l);
  const std::int64_t bytes =
      first + count == l.height ? stored * (count - 1) + PackedRowBytes(l) : stored * count;
  if (!source.Seek(l.dataOffset + std::uint64_t(first) * std::uint64_t(stored)) ||
      source.Read(out, std::size_t(bytes)) != std::size_t(bytes)) {
    FailInvalidPicture();
  }
}

// Whether any pixel has a non-zero alpha value, the first one found ending the search.
bool AnyAlpha(ByteSource& source, const BmpLayout& l) {
  const std::int32_t band = BandRows(l);
  const auto stored = static_cast<std::size_t>(StoredRowBytes(l));
  std::vector<std::uint8_t> rows(stored * std::size_t(band));
  const Channel alpha(l.masks[3]);
  const bool wide = l.bitCount == 32;
  for (std::int32_t first = 0; first < l.height; first += band) {
    const std::int32_t count = std::min(band, l.height - first);
    ReadStoredRows(source, l, first, count, rows.data());
    for (std::int32_t r = 0; r < count; ++r) {
      const std::uint8_t* in = rows.data() + stored * std::size_t(r);
      for (std::int32_t x = 0; x < l.width; ++x, in += wide ? 4 : 2) {
        if (alpha(wide ? U32(in) : U16(in)) != 0) return true;
      }
    }
  }
  return false;
}

// Plain and bit-field rows read by bands from their places in the file: bottom-up files from
// the end backwards, top-down ones in order.
class BmpDecodedRows final : public CountedRows {
 public:
  BmpDecodedRows(ByteSource& source, const BmpLayout& layout, const Palette& palette, bool useAlpha,
                 const PictureReading& limits)
      : CountedRows(layout.width, layout.height, useAlpha && limits.keepAlpha ? 4 : 3),
        source_(source),
        l_(layout),
        palette_(palette),
        convert_(l_, palette_, useAlpha, limits.background, limits.keepAlpha),
        stored_(static_cast<std::size_t>(StoredRowBytes(l_))),
        bandRows_(BandRows(l_)),
        band_(stored_ * std::size_t(bandRows_)) {}

  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      if (next_ >= bandTop_ + bandCount_) LoadBand();
      // Within a bottom-up band the top rows come last.
      const std::int32_t at = l_.topDown ? next_ - bandTop_ : bandTop_ + bandCount_ - 1 - next_;
      convert_(band_.data() + stored_ * std::size_t(at), rows[i]);
    }
  }

 private:
  // The band of rows from next_ down.
  void LoadBand() {
    bandTop_ = next_;
    bandCount_ = std::min(bandRows_, l_.height - next_);
    const std::int32_t first = l_.topDown ? bandTop_ : l_.height - bandTop_ - bandCount_;
    ReadStoredRows(source_, l_, first, bandCount_, band_.data());
  }

  ByteSource& source_;
  BmpLayout l_;
  Palette palette_;
  RowConverter convert_;
  std::size_t stored_;
  std::int32_t bandRows_;
  std::vector<std::uint8_t> band_;
  std::int32_t bandTop_ = 0;    // the band's top row, counted from the picture's top
  std::int32_t bandCount_ = 0;  // rows in the band
  std::int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<PictureRows> BmpReader::StartRows() {
  const BmpLayout l = ReadLayout();
  Palette palette{};
  if (l.compression == kRle8 || l.compression == kRle4) {
    palette = ReadPalette(source_, l);
    return StartRunLengthRows(source_, l, palette.data(), limits_);
  }
  if (l.bitCount <= 8) palette = ReadPalette(source_, l);
  // Alpha declared but zero everywhere means an opaque picture, as ReadPicture finds.
  const bool useAlpha = l.alpha && AnyAlpha(source_, l);
  return std::make_unique<BmpDecodedRows>(source_, l, palette, useAlpha, limits_);
}

bool BmpReader::ReadRows(const BmpLayout& l, Bitmap& picture, bool useAlpha) {
  const auto stored = static_cast<std::size_t>(StoredRowBytes(l));
  const auto packed = static_cast<std::size_t>(PackedRowBytes(l));
  const std::int32_t h = l.height;
  Palette palette{};
  if (l.bitCount <= 8) palette = ReadPalette(source_, l);
  if (!source_.Seek(l.dataOffset)) FailInvalidPicture();

  // 24-bit bottom-up rows are laid out exactly as the picture's: one read fills it.
  if (l.bitCount == 24 && !l.topDown) {
    const std::size_t bytes = stored * (h - 1) + packed;
    if (source_.Read(picture.Bits(), bytes) != bytes) FailInvalidPicture();
    return true;
  }
  RowConverter convert(l, palette, useAlpha, limits_.background);
  std::vector<std::uint8_t> row(stored);
  for (std::int32_t r = 0; r < h; ++r) {
    const std::size_t want = r == h - 1 ? packed : stored;
    std::uint8_t* out = l.topDown ? picture.TopRow(r) : picture.TopRow(h - 1 - r);
    if (l.bitCount == 24) {
      if (source_.Read(out, want) != want) FailInvalidPicture();
      continue;
    }
    if (source_.Read(row.data(), want) != want) FailInvalidPicture();
    convert(row.data(), out);
  }
  return !useAlpha || convert.AlphaSeen() != 0;
}

// RLE8 and RLE4: runs, literal runs, end of line, end of bitmap and delta. A cursor walks the
// rows in stored order; whatever it skips (end of line, delta, end of bitmap) shows the
// background colour, and data that ends before the picture is complete is damaged.
void BmpReader::ReadRle(const BmpLayout& l, Bitmap& picture) {
  const Palette palette = ReadPalette(source_, l);
  RunLengthWalk walk(source_, l, palette.data(), picture.BitCount() / 8, limits_.background);
  bool more = false;
  walk.Walk(
      {l.dataOffset, 0, 0}, l.height,
      [&](std::int32_t r) {
        return l.topDown ? picture.TopRow(r) : picture.TopRow(l.height - 1 - r);
      },
      {}, more);
}

}  // namespace jx::platform
