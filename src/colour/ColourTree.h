#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace jx {

// One node of the colour tree: a box of the colour cube.
struct ColourNode {
  bool IsLeaf = false;
  bool InList = false;  // entered in the list of its depth
  std::int32_t RedSum = 0;
  std::int32_t GreenSum = 0;
  std::int32_t BlueSum = 0;
  std::int32_t PixelCount = 0;
  // Children by slot red bit + 2 x green bit + 4 x blue bit; 0 = no child.
  std::array<std::int32_t, 8> Child = {};
  std::int32_t NextNode = 0;  // link in a depth list or in the free list; 0 ends a list
};

// The colour tree of an optimal-palette build; it stays in the palette after the build.
struct ColourTree {
  static constexpr std::int32_t kInitialCapacity = 50;

  std::vector<ColourNode> Nodes;  // node n at [n - 1]; the size is the store's capacity
  std::int32_t NodeCount = 0;     // node numbers in use, the root (node 1) included
  std::uint8_t TreeLevels = 0;    // depth of the leaves
  std::int32_t FreeNodes = 0;     // head of the freed nodes, reused last-freed-first
  std::int32_t LeafCount = 0;     // leaves holding at least one pixel
  // Heads of the stacks of internal nodes at depths 1 to 8 (depth d at [d - 1]).
  std::array<std::int32_t, 8> LevelLists = {};

  std::int32_t Capacity() const { return static_cast<std::int32_t>(Nodes.size()); }
  ColourNode& Node(std::int32_t n) { return Nodes[static_cast<std::size_t>(n - 1)]; }
  const ColourNode& Node(std::int32_t n) const { return Nodes[static_cast<std::size_t>(n - 1)]; }
};

}  // namespace jx
