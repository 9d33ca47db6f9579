#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace jx {

class cPalette;

// Gives cPalette::ClosestIndex for many colours without scanning the whole palette each time,
// always with exactly ClosestIndex's answer (the lowest index among the nearest entries by the
// sum of absolute differences, 0 when every entry is at distance 765). The colour cube is cut
// into cells of 8 x 8 x 8 values; for a cell, made when a colour first falls into it, only the
// entries that can be nearest to some colour of the cell are kept, ordered by how near they
// can come, and a search stops as soon as no further entry can come nearer. Answers are also
// remembered per colour.
class PaletteLookup {
 public:
  // The palette's entries are copied: later changes to the palette are not seen.
  explicit PaletteLookup(const cPalette& palette);
  ~PaletteLookup();
  PaletteLookup(const PaletteLookup&) = delete;
  PaletteLookup& operator=(const PaletteLookup&) = delete;

  std::int32_t ClosestIndex(int red, int green, int blue) {
    if (colours_) {
      std::uint16_t& slot = colours_.get()[(red << 16) | (green << 8) | blue];
      if (slot == 0) slot = static_cast<std::uint16_t>(Search(red, green, blue) + 1);
      return slot - 1;
    }
    return Search(red, green, blue);
  }

 private:
  struct Entry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::int32_t index;    // 1-based palette index
    std::int32_t nearest;  // smallest distance to any colour of the cell
  };
  struct Cell {
    std::int32_t first = -1;  // -1: not made yet
    std::int32_t count = 0;
  };
  struct FreeDeleter {
    void operator()(std::uint16_t* p) const;
  };

  std::int32_t Search(int red, int green, int blue);
  void MakeCell(std::size_t cell);

  std::vector<Entry> palette_;
  std::vector<Cell> cells_;
  std::vector<Entry> candidates_;
  // Per colour: 0 = not known yet, else the index + 1; only for palettes of fewer than
  // 65535 entries. The zero pages are mapped lazily, so only the colours met cost memory.
  std::unique_ptr<std::uint16_t, FreeDeleter> colours_;
};

}  // namespace jx
