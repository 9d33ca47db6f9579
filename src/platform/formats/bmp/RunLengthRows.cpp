#include "platform/formats/bmp/RunLengthRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace jx::platform {

namespace {

constexpr std::uint32_t kRle4 = 2;

// Reads the data a block at a time from a place in it, knowing where it stands.
class PlacedReader {
 public:
  PlacedReader(ByteSource& source, std::uint64_t offset)
      : source_(source), base_(offset), block_(64 * 1024) {
    if (!source_.Seek(offset)) FailInvalidPicture();
  }
  bool Next(std::uint8_t& byte) {
    if (at_ == end_) {
      base_ += end_;
      end_ = source_.Read(block_.data(), block_.size());
      at_ = 0;
      if (end_ == 0) return false;
    }
    byte = block_[at_++];
    return true;
  }
  std::uint64_t Position() const { return base_ + at_; }

 private:
  ByteSource& source_;
  std::uint64_t base_;  // of the block read
  std::vector<std::uint8_t> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

RunLengthWalk::RunLengthWalk(ByteSource& source, const BmpLayout& layout,
                             const std::uint8_t* palette, int pixelBytes, RgbQuad background)
    : source_(source), l_(layout), palette_(palette), n_(pixelBytes), background_(background) {}

void RunLengthWalk::Skip(std::uint8_t* p, std::size_t pixels) const {
  if (n_ == 4) {
    std::memset(p, 0, 4 * pixels);
    return;
  }
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    p[0] = background_.blue;
    p[1] = background_.green;
    p[2] = background_.red;
  }
}

RunLengthWalk::Cursor RunLengthWalk::Walk(Cursor from, std::int32_t stop,
                                          const std::function<std::uint8_t*(std::int32_t)>& rowAt,
                                          const std::function<void(const Cursor&)>& between,
                                          bool& more) {
  PlacedReader in(source_, from.offset);
  const bool four = l_.compression == kRle4;
  const std::int32_t w = l_.width, h = l_.height;
  const auto n = static_cast<std::size_t>(n_);
  std::int32_t x = from.x, row = from.row;
  std::uint8_t* rowPixels = row < h ? rowAt(row) : nullptr;
  auto put = [&](unsigned index) {
    if (x < w && rowPixels != nullptr) {
      std::uint8_t* out = rowPixels + n * std::size_t(x);
      std::memcpy(out, palette_ + index * 3, 3);
      if (n == 4) out[3] = 255;
    }
    if (x <= w) ++x;  // past the row's end pixels are dropped; the cursor stops counting
  };
  // Skipped pixels from the cursor to (toX, toRow), the cursor moving there.
  auto skipTo = [&](std::int64_t toX, std::int64_t toRow) {
    while (row < h && row < toRow) {
      std::uint8_t* p = x < w ? rowAt(row) : nullptr;
      if (p != nullptr) Skip(p + n * std::size_t(x), std::size_t(w - x));
      ++row;
      x = 0;
    }
    if (row >= h) return;
    rowPixels = rowAt(row);
    const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(toX, w));
    if (x < end && rowPixels != nullptr) Skip(rowPixels + n * std::size_t(x), std::size_t(end - x));
    x = static_cast<std::int32_t>(std::min<std::int64_t>(toX, std::int64_t{w} + 1));
  };
  const auto here = [&] { return Cursor{in.Position(), x, row}; };

  more = true;
  std::uint8_t count = 0, value = 0;
  while (row < h) {
    if (row >= stop) return here();
    if (between) between(here());
    if (!in.Next(count)) {
      // The last row is complete; only its end code is missing.
      if (row == h - 1 && x >= w) break;
      FailInvalidPicture();
    }
    if (!in.Next(value)) FailInvalidPicture();
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i)
        put(four ? (i % 2 == 0 ? value >> 4 : value & 15u) : value);
      continue;
    }
    switch (value) {
      case 0:
        skipTo(0, std::int64_t{row} + 1);
        break;  // end of line
      case 1:
        skipTo(0, h);
        more = false;
        return here();  // end of bitmap
      case 2: {         // delta
        std::uint8_t dx = 0, dy = 0;
        if (!in.Next(dx) || !in.Next(dy)) FailInvalidPicture();
        if (dy == 0) {
          skipTo(std::int64_t{x} + dx, row);
        } else {
          // The pixels before the cursor on the target row were skipped too.
          const std::int64_t toX = std::int64_t{x} + dx;
          skipTo(0, std::int64_t{row} + dy);
          skipTo(toX, row);
        }
        break;
      }
      default: {  // a literal run of `value` pixels, padded to a 16-bit boundary
        const unsigned bytes = four ? (value + 1u) / 2 : value;
        std::uint8_t byte = 0;
        for (unsigned i = 0; i < bytes; ++i) {
          if (!in.Next(byte)) FailInvalidPicture();
          if (four) {
            put(byte >> 4);
            if (2 * i + 1 < value) put(byte & 15u);
          } else {
            put(byte);
          }
        }
        if (bytes % 2 == 1 && !in.Next(byte)) FailInvalidPicture();
        break;
      }
    }
  }
  more = false;
  return here();
}

namespace {

// Stored rows decoded a band at a time; each band starts from the cursor the first pass saw
// first on or past its first row.
class RunLengthDecodedRows final : public CountedRows {
 public:
  RunLengthDecodedRows(ByteSource& source, const BmpLayout& layout, const std::uint8_t* palette,
                       const PictureReading& limits)
      : CountedRows(layout.width, layout.height, limits.keepAlpha ? 4 : 3),
        layout_(layout),
        walk_(source, layout_, palette_.data(), PixelBytes(), limits.background) {
    std::copy_n(palette, palette_.size(), palette_.begin());
    rowBytes_ = static_cast<std::size_t>(Info().width) * static_cast<std::size_t>(PixelBytes());
    constexpr std::size_t kBandBytes = 4 << 20;
    bandRows_ = static_cast<std::int32_t>(std::clamp<std::size_t>(
        kBandBytes / rowBytes_, 1, static_cast<std::size_t>(Info().height)));
    // The whole data once, before any row is given: damage fails here, as when held whole.
    bool more = false;
    walk_.Walk(
        {layout_.dataOffset, 0, 0}, Info().height, [](std::int32_t) { return nullptr; },
        [this](const RunLengthWalk::Cursor& c) {
          while (static_cast<std::int64_t>(starts_.size()) * bandRows_ <= c.row) {
            starts_.push_back(c);
          }
        },
        more);
    band_.resize(rowBytes_ * static_cast<std::size_t>(bandRows_));
  }

  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      const std::int32_t stored = layout_.topDown ? next_ : Info().height - 1 - next_;
      const std::int32_t band = stored / bandRows_;
      if (band != decoded_) Decode(band);
      std::memcpy(rows[i],
                  band_.data() + rowBytes_ * static_cast<std::size_t>(stored - band * bandRows_),
                  rowBytes_);
    }
  }

 private:
  void Decode(std::int32_t band) {
    decoded_ = -1;
    const std::int32_t first = band * bandRows_;
    const std::int32_t last = std::min(first + bandRows_, Info().height);
    const auto rowAt = [&](std::int32_t r) -> std::uint8_t* {
      return r >= first && r < last ? band_.data() + rowBytes_ * static_cast<std::size_t>(r - first)
                                    : nullptr;
    };
    const auto w = static_cast<std::size_t>(Info().width);
    std::fill(band_.begin(), band_.end(), std::uint8_t{0});
    if (static_cast<std::size_t>(band) >= starts_.size()) {
      // Past the end of the bitmap: all skipped.
      for (std::int32_t r = first; r < last; ++r) walk_.Skip(rowAt(r), w);
    } else {
      const RunLengthWalk::Cursor& from = starts_[static_cast<std::size_t>(band)];
      // Rows a delta passed over, and the pixels it skipped on the row it landed on.
      for (std::int32_t r = first; r < std::min(from.row, last); ++r) walk_.Skip(rowAt(r), w);
      if (from.row < last) {
        walk_.Skip(rowAt(from.row), std::min(static_cast<std::size_t>(from.x), w));
        bool more = false;
        walk_.Walk(from, last, rowAt, {}, more);
      }
    }
    decoded_ = band;
  }

  BmpLayout layout_;
  std::array<std::uint8_t, 256 * 3> palette_{};
  RunLengthWalk walk_;
  std::size_t rowBytes_ = 0;
  std::int32_t bandRows_ = 1;
  std::vector<RunLengthWalk::Cursor> starts_;  // a band's first cursor on or past its first row
  std::vector<std::uint8_t> band_;
  std::int32_t decoded_ = -1;
  std::int32_t next_ = 0;  // the next row handed out, top first
};

}  // namespace

std::unique_ptr<PictureRows> StartRunLengthRows(ByteSource& source, const BmpLayout& layout,
                                                const std::uint8_t* palette,
                                                const PictureReading& limits) {
  return std::make_unique<RunLengthDecodedRows>(source, layout, palette, limits);
}

}  // namespace jx::platform
