#include "colour/PaletteLookup.h"

#include "colour/cPalette.h"

namespace jx {

namespace {

int DistanceToRange(int v, int low, int high) {
  if (v < low) return low - v;
  if (v > high) return v - high;
  return 0;
}

int FarthestInRange(int v, int low, int high) {
  return std::max(std::abs(v - low), std::abs(v - high));
}

}  // namespace

PaletteLookup::PaletteLookup(const cPalette& palette)
    : cells_(static_cast<std::size_t>(kCellsPerAxis * kCellsPerAxis * kCellsPerAxis)) {
  const auto entries = palette.Entries();
  palette_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    palette_.push_back(
        Entry{entries[i].Red, entries[i].Green, entries[i].Blue, static_cast<std::int32_t>(i + 1)});
  }
}

void PaletteLookup::MakeCell(std::size_t cell) {
  constexpr int span = (1 << kCellShift) - 1;
  const int red = static_cast<int>(cell / (kCellsPerAxis * kCellsPerAxis)) << kCellShift;
  const int green = static_cast<int>(cell / kCellsPerAxis % kCellsPerAxis) << kCellShift;
  const int blue = static_cast<int>(cell % kCellsPerAxis) << kCellShift;

  // Every colour of the cell is at most `bound` from some entry, so an entry that cannot come
  // within `bound` of any colour of the cell is never the nearest. An entry that can come
  // exactly that near is kept: it may tie, and the lower index wins a tie.
  int bound = std::numeric_limits<int>::max();
  for (const Entry& e : palette_) {
    bound = std::min(bound, FarthestInRange(e.red, red, red + span) +
                                FarthestInRange(e.green, green, green + span) +
                                FarthestInRange(e.blue, blue, blue + span));
  }
  const auto first = candidates_.size();
  for (const Entry& e : palette_) {
    const int nearest = DistanceToRange(e.red, red, red + span) +
                        DistanceToRange(e.green, green, green + span) +
                        DistanceToRange(e.blue, blue, blue + span);
    if (nearest <= bound) candidates_.push_back(e);
  }
  // Filled up to a multiple of four with repeats of the first, which change no minimum, so
  // that searches run in whole groups of four.
  // A single candidate is every colour's answer, unless some colour of the cell is 765 from it.
  const std::int32_t only =
      candidates_.size() - first == 1 && bound < 765 ? candidates_[first].index : 0;
  while ((candidates_.size() - first) % 4 != 0) candidates_.push_back(candidates_[first]);
  cells_[cell] = Cell{static_cast<std::int32_t>(first),
                      static_cast<std::int32_t>(candidates_.size() - first), only};
}

}  // namespace jx
