#include "colour/PaletteLookup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "colour/cPalette.h"

namespace jx {

namespace {

constexpr int kCellShift = 3;  // cells of 8 values per component
constexpr int kCellsPerAxis = 256 >> kCellShift;
constexpr int kCellSpan = (1 << kCellShift) - 1;

int DistanceToRange(int v, int low, int high) {
  if (v < low) return low - v;
  if (v > high) return v - high;
  return 0;
}

int FarthestInRange(int v, int low, int high) {
  return std::max(std::abs(v - low), std::abs(v - high));
}

}  // namespace

void PaletteLookup::FreeDeleter::operator()(std::uint16_t* p) const {
  std::free(p);
}

PaletteLookup::PaletteLookup(const cPalette& palette)
    : cells_(static_cast<std::size_t>(kCellsPerAxis * kCellsPerAxis * kCellsPerAxis)) {
  const auto entries = palette.Entries();
  palette_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    palette_.push_back(Entry{entries[i].Red, entries[i].Green, entries[i].Blue,
                             static_cast<std::int32_t>(i + 1), 0});
  }
  if (palette_.size() < std::numeric_limits<std::uint16_t>::max()) {
    colours_.reset(
        static_cast<std::uint16_t*>(std::calloc(std::size_t{1} << 24, sizeof(std::uint16_t))));
    if (!colours_) throw std::bad_alloc();
  }
}

PaletteLookup::~PaletteLookup() = default;

void PaletteLookup::MakeCell(std::size_t cell) {
  const int redLow = static_cast<int>(cell >> (2 * (8 - kCellShift))) << kCellShift;
  const int greenLow = static_cast<int>((cell >> (8 - kCellShift)) % kCellsPerAxis) << kCellShift;
  const int blueLow = static_cast<int>(cell % kCellsPerAxis) << kCellShift;

  // Every colour of the cell is at most `bound` from some entry, so an entry that cannot come
  // within `bound` of any colour of the cell is never the nearest.
  int bound = std::numeric_limits<int>::max();
  for (const Entry& e : palette_) {
    bound = std::min(bound, FarthestInRange(e.red, redLow, redLow + kCellSpan) +
                                FarthestInRange(e.green, greenLow, greenLow + kCellSpan) +
                                FarthestInRange(e.blue, blueLow, blueLow + kCellSpan));
  }
  const auto first = candidates_.size();
  for (const Entry& e : palette_) {
    const int nearest = DistanceToRange(e.red, redLow, redLow + kCellSpan) +
                        DistanceToRange(e.green, greenLow, greenLow + kCellSpan) +
                        DistanceToRange(e.blue, blueLow, blueLow + kCellSpan);
    if (nearest <= bound) {
      Entry candidate = e;
      candidate.nearest = nearest;
      candidates_.push_back(candidate);
    }
  }
  std::sort(candidates_.begin() + static_cast<std::ptrdiff_t>(first), candidates_.end(),
            [](const Entry& a, const Entry& b) {
              return a.nearest != b.nearest ? a.nearest < b.nearest : a.index < b.index;
            });
  cells_[cell] =
      Cell{static_cast<std::int32_t>(first), static_cast<std::int32_t>(candidates_.size() - first)};
}

std::int32_t PaletteLookup::Search(int red, int green, int blue) {
  const auto cell = static_cast<std::size_t>(
      ((red >> kCellShift) * kCellsPerAxis + (green >> kCellShift)) * kCellsPerAxis +
      (blue >> kCellShift));
  if (cells_[cell].first < 0) MakeCell(cell);
  const Cell& c = cells_[cell];
  // The nearest entry with the lowest index, as the plain scan finds it; distance 765 never
  // qualifies. Candidates come by how near they can come, so the search ends at the first
  // one that cannot reach the best distance found.
  int best = 765;
  std::int32_t result = 0;
  const Entry* e = candidates_.data() + c.first;
  const Entry* end = e + c.count;
  for (; e != end && e->nearest <= best; ++e) {
    const int d = std::abs(e->red - red) + std::abs(e->green - green) + std::abs(e->blue - blue);
    if (d < best || (d == best && result != 0 && e->index < result)) {
      best = d;
      result = e->index;
    }
  }
  return result;
}

}  // namespace jx
