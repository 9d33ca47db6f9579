#include "colour/cColourReduceDIB.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "colour/PaletteLookup.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"
#include "platform/surface/BlockCopy.h"

namespace jx {

namespace {

// Direct access to a picture's pixel buffer: rows of `stride` bytes, row 0 first.
struct Pixels {
  std::uint8_t* bits;
  std::size_t stride;
  std::int32_t width;
  std::int32_t height;
  std::int32_t xMax;  // offset of the last column's first byte in a row

  std::uint8_t* At(std::int32_t x, std::int32_t y) const {
    return bits + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
  }
};

Pixels PixelsOf(const cDIBSection& dib) {
  if (dib.DIBSectionBitsPtr() == nullptr || dib.Width() <= 0 || dib.Height() <= 0) {
    Raise(err::kInvalidCall, "The picture has no pixels to reduce");
  }
  return Pixels{dib.DIBSectionBitsPtr(), static_cast<std::size_t>(dib.BytesPerScanLine()),
                dib.Width(), dib.Height(), CheckedMul(3, dib.Width() - 1)};
}

void RequireSameSize(const Pixels& from, const Pixels& to) {
  if (from.width != to.width || from.height != to.height) {
    Raise(err::kInvalidCall, "The two pictures of a colour reduction differ in size");
  }
}

std::uint8_t Clamped(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// w x e / 16 with the quotient truncated toward zero (-21 / 16 gives -1).
int Share(int weight, int error) {
  return weight * error / 16;
}

// (222 red + 707 green + 71 blue) / 1000 to the nearest integer, an exact half to the even
// neighbour; in integers, which give the same result as the division in floating point.
std::uint8_t Grey(int red, int green, int blue) {
  const int n = 222 * red + 707 * green + 71 * blue;
  int grey = n / 1000;
  const int rest = n % 1000;
  if (rest > 500 || (rest == 500 && grey % 2 != 0)) ++grey;
  return static_cast<std::uint8_t>(grey);
}

void AddGreyShare(std::uint8_t* pixel, int share) {
  const std::uint8_t v = Clamped(pixel[0] + share);
  pixel[0] = v;
  pixel[1] = v;
  pixel[2] = v;
}

// Adds the shares of an error (blue, green, red) to a pixel of the source.
void AddColourShare(std::uint8_t* pixel, int weight, int eBlue, int eGreen, int eRed) {
  pixel[0] = Clamped(pixel[0] + Share(weight, eBlue));
  pixel[1] = Clamped(pixel[1] + Share(weight, eGreen));
  pixel[2] = Clamped(pixel[2] + Share(weight, eRed));
}

}  // namespace

void cColourReduceDIB::GrayScale(cDIBSection& cTo) {
  const Stopwatch clock;
  const Pixels to = PixelsOf(cTo);
  RaiseInitProgress(to.xMax);
  for (std::int32_t x = 0; x <= to.xMax; x += 3) {
    for (std::int32_t y = 0; y < to.height; ++y) {
      std::uint8_t* p = to.At(x, y);
      const std::uint8_t grey = Grey(p[2], p[1], p[0]);
      p[0] = grey;
      p[1] = grey;
      p[2] = grey;
    }
    RaiseProgress(x);
  }
  RaiseComplete(clock.ElapsedMs());
}

void cColourReduceDIB::BlackAndWhite(cDIBSection& cFrom, cDIBSection& cTo) {
  const Stopwatch clock;
  const Pixels from = PixelsOf(cFrom);
  const Pixels to = PixelsOf(cTo);
  RequireSameSize(from, to);
  GrayScale(cFrom);

  const std::int32_t xMax = to.xMax;
  RaiseInitProgress(xMax);
  for (std::int32_t x = 0; x <= xMax; x += 3) {
    for (std::int32_t y = 0; y < to.height; ++y) {
      std::uint8_t* source = from.At(x, y);
      std::uint8_t* target = to.At(x, y);
      const int v = source[0];
      int error;
      std::uint8_t colour;
      if (v >= 129) {
        colour = 255;
        error = 127 - v;
      } else {
        colour = 0;
        error = v >= 17 ? v : 0;
      }
      target[0] = colour;
      target[1] = colour;
      target[2] = colour;
      if (error == 0) continue;
      // The first and last columns never receive a share.
      if (x < xMax - 3) AddGreyShare(source + 3, Share(7, error));
      if (y < to.height - 1) {
        std::uint8_t* below = from.At(x, y + 1);
        if (x - 3 > 0 && x - 3 < xMax) AddGreyShare(below - 3, Share(3, error));
        if (x > 0 && x < xMax) AddGreyShare(below, Share(5, error));
        if (x + 3 > 0 && x + 3 < xMax) AddGreyShare(below + 3, Share(1, error));
      }
    }
    RaiseProgress(x);
  }
  cFrom.LoadPictureBlt(cTo.hdc(), 0, 0, -1, -1, platform::kSrcCopy);
  RaiseComplete(clock.ElapsedMs());
}

namespace {

// The entry a palette gives pixel colours: its index for a colour (0 when none qualifies).
struct PaletteMap {
  const cPalette& palette;
  const std::vector<PaletteEntry>& entries;

  // The entry of index i; when no entry qualified (i = 0), reading entry 0 raises the
  // palette's own index error.
  const PaletteEntry& EntryFor(std::int32_t i) const {
    if (i < 1 || static_cast<std::size_t>(i) > entries.size()) {
      static_cast<void>(palette.Red(i));
      Raise(err::kSubscriptOutOfRange);
    }
    return entries[static_cast<std::size_t>(i - 1)];
  }
};

// Column by column, the shares written into the source as they are made. This is the order
// the result is defined by.
template <typename Closest>
void MapByColumns(const Pixels& from, const Pixels& to, const PaletteMap& map, bool diffuse,
                  Closest&& closest, const std::function<void(std::int32_t)>& columnDone) {
  const std::int32_t xMax = to.xMax;
  for (std::int32_t x = 0; x <= xMax; x += 3) {
    const bool toRight = x < xMax - 3;
    const bool below = x > 0 && x < xMax;  // the next row's pixels at x - 3 and x + 3 get 0
    for (std::int32_t y = 0; y < to.height; ++y) {
      std::uint8_t* source = from.At(x, y);
      const int red = source[2];
      const int green = source[1];
      const int blue = source[0];
      const PaletteEntry& e = map.EntryFor(closest(red, green, blue));
      std::uint8_t* target = to.At(x, y);
      target[0] = e.Blue;
      target[1] = e.Green;
      target[2] = e.Red;
      if (!diffuse) continue;
      const int eRed = red - e.Red;
      const int eGreen = green - e.Green;
      const int eBlue = blue - e.Blue;
      if (std::abs(eRed) + std::abs(eGreen) + std::abs(eBlue) <= 3) continue;
      if (toRight) AddColourShare(source + 3, 7, eBlue, eGreen, eRed);
      if (below && y < to.height - 1) AddColourShare(from.At(x, y + 1), 4, eBlue, eGreen, eRed);
    }
    columnDone(x);
  }
}

// The same result row by row, which walks memory in order. A pixel receives shares only from
// its left neighbour (weight 7) and from the pixel above it (weight 4), and column by column
// the left one comes first: the shares are kept aside and added in that order, each sum
// clamped, when the pixel is reached; the source is not written. A column is complete when its
// pixel in the last row is done, so its notification comes then.
template <typename Closest>
void MapByRows(const Pixels& from, const Pixels& to, const PaletteMap& map, bool diffuse,
               Closest&& closest, const std::function<void(std::int32_t)>& columnDone) {
  struct Shares {
    int blue = 0;
    int green = 0;
    int red = 0;
  };
  const std::int32_t xMax = to.xMax;
  const auto width = static_cast<std::size_t>(to.width);
  std::vector<Shares> fromAbove(width);  // for the current row, from the row before
  std::vector<Shares> toBelow(width);    // for the next row
  for (std::int32_t y = 0; y < to.height; ++y) {
    const bool lastRow = y == to.height - 1;
    Shares fromLeft;
    const std::uint8_t* source = from.At(0, y);
    std::uint8_t* target = to.At(0, y);
    for (std::size_t i = 0; i < width; ++i, source += 3, target += 3) {
      int blue = source[0];
      int green = source[1];
      int red = source[2];
      if (diffuse) {
        blue = Clamped(Clamped(blue + fromLeft.blue) + fromAbove[i].blue);
        green = Clamped(Clamped(green + fromLeft.green) + fromAbove[i].green);
        red = Clamped(Clamped(red + fromLeft.red) + fromAbove[i].red);
      }
      const PaletteEntry& e = map.EntryFor(closest(red, green, blue));
      target[0] = e.Blue;
      target[1] = e.Green;
      target[2] = e.Red;
      if (diffuse) {
        const int x = static_cast<std::int32_t>(3 * i);
        const int eRed = red - e.Red;
        const int eGreen = green - e.Green;
        const int eBlue = blue - e.Blue;
        // Weights of 0 where nothing passes: no branch on the data.
        const bool passes = std::abs(eRed) + std::abs(eGreen) + std::abs(eBlue) > 3;
        const int right = passes && x < xMax - 3 ? 7 : 0;
        const int down = passes && x > 0 && x < xMax && !lastRow ? 4 : 0;
        fromLeft = Shares{Share(right, eBlue), Share(right, eGreen), Share(right, eRed)};
        toBelow[i] = Shares{Share(down, eBlue), Share(down, eGreen), Share(down, eRed)};
      }
      if (lastRow) columnDone(static_cast<std::int32_t>(3 * i));
    }
    fromAbove.swap(toBelow);
  }
}

// No pixel can fail to find an entry: the palette has an entry that is not one corner of the
// colour cube, or two different entries (a colour at distance 765 from an entry is the
// opposite corner, and then nearer to any other entry).
bool EveryColourHasAnEntry(const std::vector<PaletteEntry>& entries) {
  if (entries.empty()) return false;
  const PaletteEntry& first = entries.front();
  const auto corner = [](std::uint8_t v) { return v == 0 || v == 255; };
  if (!corner(first.Red) || !corner(first.Green) || !corner(first.Blue)) return true;
  for (const PaletteEntry& e : entries) {
    if (e.Red != first.Red || e.Green != first.Green || e.Blue != first.Blue) return true;
  }
  return false;
}

template <typename Closest>
void MapToPalette(const Pixels& from, const Pixels& to, const PaletteMap& map, bool diffuse,
                  PixelOrder order, Closest&& closest,
                  const std::function<void(std::int32_t)>& columnDone) {
  // Where a pixel can fail, the column order leaves exactly the pixels handled before it
  // changed, in the target and (by their shares) in the source.
  if (order == PixelOrder::kRowsWhereSame && EveryColourHasAnEntry(map.entries)) {
    MapByRows(from, to, map, diffuse, closest, columnDone);
  } else {
    MapByColumns(from, to, map, diffuse, closest, columnDone);
  }
}

}  // namespace

void cColourReduceDIB::ApplyPalette(cDIBSection& cFrom, cDIBSection& cTo, const cPalette* cPal,
                                    bool bDiffuseError) {
  if (cPal == nullptr) Raise(err::kInvalidCall, "There is no palette to apply");
  const Stopwatch clock;
  const Pixels from = PixelsOf(cFrom);
  const Pixels to = PixelsOf(cTo);
  RequireSameSize(from, to);
  // A copy, so that the entries stay put whatever an observer does meanwhile.
  const std::vector<PaletteEntry> entries(cPal->Entries().begin(), cPal->Entries().end());
  const PaletteMap map{*cPal, entries};
  const auto columnDone = [this](std::int32_t x) { RaiseProgress(x); };

  RaiseInitProgress(to.xMax);
  if (lookup_ == ColourLookup::kPlainScan) {
    MapToPalette(
        from, to, map, bDiffuseError, order_,
        [cPal](int r, int g, int b) { return cPal->ClosestIndex(r, g, b); }, columnDone);
  } else {
    PaletteLookup lookup(*cPal);
    MapToPalette(
        from, to, map, bDiffuseError, order_,
        [&lookup](int r, int g, int b) { return lookup.ClosestIndex(r, g, b); }, columnDone);
  }
  cFrom.LoadPictureBlt(cTo.hdc(), 0, 0, -1, -1, platform::kSrcCopy);
  RaiseComplete(clock.ElapsedMs());
}

}  // namespace jx
