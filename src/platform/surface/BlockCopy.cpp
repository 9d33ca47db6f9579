/*
 * Copies pixel rectangles between bitmaps of different depths. CopyPixels clips first, then takes
 * one of three paths: 24-bit to 24-bit moves bytes, indexed to 24-bit looks colours up in the
 * source table, and an indexed target gets each row as blue, green, red bytes that
 * NearestColourMatcher turns into indices. ReadIndices and WriteIndices do the bit packing, with
 * one byte per pixel in between. BitBlt and PackIndices are thin entries to the same routines.
 */
#include "platform/surface/BlockCopy.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/surface/NearestColour.h"

namespace jx::platform {

namespace {

void ReadIndices(const std::uint8_t* row, int bitCount, std::int32_t x, std::int32_t count,
                 std::uint8_t* out) {
  switch (bitCount) {
    case 8:
      std::memcpy(out, row + x, static_cast<std::size_t>(count));
      return;
    case 4:
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t p = x + i;
        const std::uint8_t byte = row[p >> 1];
        // Pixel 3 lies in byte 1 and, being odd, in its low nibble.
        out[i] = (p & 1) ? (byte & 0x0F) : (byte >> 4);
      }
      return;
    case 1:
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t p = x + i;
        // Pixel 10 lies in byte 1 and is shifted down by 7 - 2 = 5 bits.
        out[i] = (row[p >> 3] >> (7 - (p & 7))) & 1;
      }
      return;
    default:
      return;
  }
}

// At 1 and 4 bits each write merges into the byte, so neighbours outside the range that share its
// first or last byte keep their values.
void WriteIndices(std::uint8_t* row, int bitCount, std::int32_t x, std::int32_t count,
                  const std::uint8_t* in) {
  switch (bitCount) {
    case 8:
      std::memcpy(row + x, in, static_cast<std::size_t>(count));
      return;
    case 4:
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t p = x + i;
        std::uint8_t& byte = row[p >> 1];
        const std::uint8_t v = in[i] & 0x0F;
        byte = (p & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | v)
                       : static_cast<std::uint8_t>((byte & 0x0F) | (v << 4));
      }
      return;
    case 1:
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t p = x + i;
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (p & 7));
        if (in[i] & 1) {
          row[p >> 3] |= mask;
        } else {
          row[p >> 3] &= static_cast<std::uint8_t>(~mask);
        }
      }
      return;
    default:
      return;
  }
}

// Clips the rectangle to both bitmaps; false when nothing is left.
bool Clip(const Bitmap& dst, std::int32_t& dx, std::int32_t& dy, std::int32_t& w, std::int32_t& h,
          const Bitmap& src, std::int32_t& sx, std::int32_t& sy) {
  // Widened to 64 bits because negating the smallest 32-bit value, or adding offsets near the
  // limits, would overflow.
  std::int64_t x0 = dx, y0 = dy, u0 = sx, v0 = sy, ww = w, hh = h;
  if (ww <= 0 || hh <= 0) return false;
  // A negative start on either side moves both corners equally, so pixels stay paired: dx -3, sx 2
  // and w 10 become dx 0, sx 5 and w 7.
  const std::int64_t left = std::max<std::int64_t>({0, -x0, -u0});
  const std::int64_t top = std::max<std::int64_t>({0, -y0, -v0});
  x0 += left, u0 += left, ww -= left;
  y0 += top, v0 += top, hh -= top;
  ww = std::min<std::int64_t>({ww, dst.Width() - x0, src.Width() - u0});
  hh = std::min<std::int64_t>({hh, dst.Height() - y0, src.Height() - v0});
  if (ww <= 0 || hh <= 0) return false;
  dx = static_cast<std::int32_t>(x0), dy = static_cast<std::int32_t>(y0);
  sx = static_cast<std::int32_t>(u0), sy = static_cast<std::int32_t>(v0);
  w = static_cast<std::int32_t>(ww), h = static_cast<std::int32_t>(hh);
  return true;
}

}  // namespace

void CopyPixels(Bitmap& dst, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                const Bitmap& src, std::int32_t sx, std::int32_t sy) {
  if (!Clip(dst, dx, dy, w, h, src, sx, sy)) return;
  const bool srcTrue = src.BitCount() == 24;
  const bool dstTrue = dst.BitCount() == 24;
  const auto& srcTable = src.ColourTable();

  if (srcTrue && dstTrue) {
    for (std::int32_t y = 0; y < h; ++y) {
      // memmove because source and target may be the same bitmap, where the two ranges within a
      // row can overlap.
      std::memmove(dst.TopRow(dy + y) + 3 * dx, src.TopRow(sy + y) + 3 * sx,
                   static_cast<std::size_t>(w) * 3);
    }
    return;
  }

  std::vector<std::uint8_t> indices(static_cast<std::size_t>(w));
  if (!srcTrue && dstTrue) {
    for (std::int32_t y = 0; y < h; ++y) {
      ReadIndices(src.TopRow(sy + y), src.BitCount(), sx, w, indices.data());
      std::uint8_t* out = dst.TopRow(dy + y) + 3 * dx;
      for (std::int32_t x = 0; x < w; ++x, out += 3) {
        const RgbQuad& c = srcTable[indices[static_cast<std::size_t>(x)]];
        out[0] = c.blue, out[1] = c.green, out[2] = c.red;
      }
    }
    return;
  }

  // Built once per call, not per row: its setup examines the table and may reserve a cache of 2^24
  // entries, and cached matches then serve later rows.
  NearestColourMatcher matcher(dst.ColourTable());
  std::vector<std::uint8_t> colours;
  if (!srcTrue) colours.resize(static_cast<std::size_t>(w) * 3);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* bgr = src.TopRow(sy + y) + 3 * sx;
    // Indices cannot be passed on directly, even at equal depths, because the two tables may give
    // one index different colours.
    if (!srcTrue) {
      ReadIndices(src.TopRow(sy + y), src.BitCount(), sx, w, indices.data());
      for (std::int32_t x = 0; x < w; ++x) {
        const RgbQuad& c = srcTable[indices[static_cast<std::size_t>(x)]];
        colours[3 * x] = c.blue, colours[3 * x + 1] = c.green, colours[3 * x + 2] = c.red;
      }
      bgr = colours.data();
    }
    // The source indices are already turned into colours here, so their buffer can take the
    // matched ones.
    matcher.MatchRow(bgr, w, indices.data());
    WriteIndices(dst.TopRow(dy + y), dst.BitCount(), dx, w, indices.data());
  }
}

void BitBlt(MemorySurface& dst, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
            const MemorySurface& src, std::int32_t sx, std::int32_t sy, std::uint32_t rop) {
  if (rop != kSrcCopy || dst.Selected() == nullptr || src.Selected() == nullptr) return;
  CopyPixels(*dst.Selected(), dx, dy, w, h, *src.Selected(), sx, sy);
}

// An index too large for the depth is cut to its low 4 bits or its lowest bit; depths other than
// 1, 4 and 8 write nothing.
void PackIndices(std::uint8_t* row, int bitCount, const std::uint8_t* indices, std::int32_t count) {
  WriteIndices(row, bitCount, 0, count, indices);
}

}  // namespace jx::platform
