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

  // At most PalSize colours gathered from the picture through a colour tree of nLevels levels
  // (1 to 8; error 5 otherwise), one entry per leaf in ascending node number, each the rounded
  // mean of the leaf's pixels. Raises InitProgress, Progress and Complete. Raises 6 when a
  // leaf's sums pass 32 bits; the palette then keeps its earlier content.
  void CreateOptimal(cDIBSection& cDIB, std::int32_t PalSize, int nLevels);
  // The tree of the last optimal-palette build (nullptr before the first).
  const ColourTree* Tree() const { return tree_.get(); }

  std::span<const PaletteEntry> Entries() const { return entries_; }

 private:
  const PaletteEntry& Entry(std::int32_t iIndex) const;

  // The optimal palette's tree operations.
  void InsertColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  bool ReduceNodes();
  std::int32_t NewNode();
  void FreeNode(std::int32_t node);

  std::vector<PaletteEntry> entries_;  // entry i at [i - 1]
  std::unique_ptr<ColourTree> tree_;   // the optimal palette's build state, kept after a build
};

}  // namespace jx
