#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "colour/Progress.h"

namespace jx {

class cDIBSection;
struct ColourTree;

// One palette colour.
struct PaletteEntry {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
};

// An ordered list of colours numbered from 1.
class cPalette : public ProgressSource {
 public:
  cPalette();
  ~cPalette();
  cPalette(const cPalette&) = delete;
  cPalette& operator=(const cPalette&) = delete;

  void Add(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue);
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  // Components of entry iIndex (1 to Count); error 9 outside that range.
  std::uint8_t Red(std::int32_t iIndex) const { return Entry(iIndex).Red; }
  std::uint8_t Green(std::int32_t iIndex) const { return Entry(iIndex).Green; }
  std::uint8_t Blue(std::int32_t iIndex) const { return Entry(iIndex).Blue; }

  // The entry nearest to the colour by the sum of absolute differences: an exact match wins
  // at once, the lowest index wins ties, distance 765 never qualifies; 0 when none does.
  std::int32_t ClosestIndex(std::int32_t Red, std::int32_t Green, std::int32_t Blue) const;

  void Clear() { entries_.clear(); }
  void Create16Colour();
  void CreateHalfTone();

  // At most PalSize colours gathered from the picture through a colour tree of nLevels levels.
  void CreateOptimal(cDIBSection& cDIB, std::int32_t PalSize, int nLevels);

  std::span<const PaletteEntry> Entries() const { return entries_; }

 private:
  const PaletteEntry& Entry(std::int32_t iIndex) const;

  std::vector<PaletteEntry> entries_;  // entry i at [i - 1]
  std::unique_ptr<ColourTree> tree_;   // the optimal palette's build state, kept after a build
};

}  // namespace jx
