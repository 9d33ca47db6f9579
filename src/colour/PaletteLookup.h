#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace jx {

class cPalette;

// Gives cPalette::ClosestIndex for many colours without scanning the whole palette each time,
// always with exactly ClosestIndex's answer (the lowest index among the nearest entries by the
// sum of absolute differences, 0 when every entry is at distance 765). The colour cube is cut
// into cells of 8 x 8 x 8 values; a cell, made when a colour first falls into it, keeps only
// the entries that can be nearest to some colour of the cell, usually a handful, in groups of four.
class PaletteLookup {
 public:
  // The palette's entries are copied: later changes to the palette are not seen.
  explicit PaletteLookup(const cPalette& palette);

  [[gnu::always_inline]] std::int32_t ClosestIndex(int red, int green, int blue) {
    const auto cell = static_cast<std::size_t>(
        ((red >> kCellShift) * kCellsPerAxis + (green >> kCellShift)) * kCellsPerAxis +
        (blue >> kCellShift));
    if (cells_[cell].first < 0) [[unlikely]]
      MakeCell(cell);
    const Cell& c = cells_[cell];
    if (c.only != 0) return c.only;
    // The smallest (distance, index) pair: the nearest entry with the lowest index, as the
    // plain scan finds it; without branches on the data, which a picture's noise makes
    // unpredictable.
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    const Entry* e = candidates_.data() + c.first;
    const Entry* const end = e + c.count;
    const auto key = [red, green, blue](const Entry& x) {
      const int d = std::abs(x.red - red) + std::abs(x.green - green) + std::abs(x.blue - blue);
      return (static_cast<std::uint64_t>(d) << 32) | static_cast<std::uint32_t>(x.index);
    };
    for (; e != end; e += 4) {
      best = std::min({best, key(e[0]), key(e[1]), key(e[2]), key(e[3])});
    }
    if ((best >> 32) >= 765) return 0;  // distance 765 never qualifies
    return static_cast<std::int32_t>(best & 0xFFFFFFFFu);
  }

 private:
  static constexpr int kCellShift = 2;
  static constexpr int kCellsPerAxis = 256 >> kCellShift;

  struct Entry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::int32_t index;  // 1-based palette index
  };
  struct Cell {
    std::int32_t first = -1;  // -1: not made yet
    std::int32_t count = 0;
    std::int32_t only = 0;  // the index every colour of the cell gets, when there is one
  };

  void MakeCell(std::size_t cell);

  std::vector<Entry> palette_;
  std::vector<Cell> cells_;
  std::vector<Entry> candidates_;
};

}  // namespace jx
