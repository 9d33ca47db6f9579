/*
 * Builds a palette fitted to a picture by sorting its pixels into a tree with up to eight children
 * per node. CreateOptimal feeds in the pixels one at a time, and whenever there are more leaves
 * than colours allowed, ReduceNodes folds a deepest listed node's children into it. The leaves
 * left at the end become the palette. Nodes are known by number: 1 is the root and 0 means none.
 * NextNode links both the free nodes and the per-depth lists of inner nodes, so a node can be in
 * only one of these at a time.
 */
#include <array>
#include <cstdint>

#include "colour/ColourTree.h"
#include "colour/ReduceFailureHandler.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"

namespace jx {

namespace {

constexpr int kMaxLevels = 8;

// The box of a component narrows by its middle at every depth, an odd sum of the bounds rounded
// to the even middle (128 at the root, then 64 or 192, ...). The path of a value therefore
// depends on the value alone: bit d - 1 of the result is its bit at depth d, spread to every
// third position so that the three components of a colour combine by shifting.
constexpr std::array<std::uint32_t, 256> MakeSpreadPaths() {
  std::array<std::uint32_t, 256> paths{};
  for (int v = 0; v < 256; ++v) {
    int low = 0;
    int high = 255;
    std::uint32_t path = 0;
    for (int depth = 0; depth < kMaxLevels; ++depth) {
      const int sum = low + high;
      int middle = sum / 2;
      if (sum % 2 != 0 && middle % 2 != 0) ++middle;
      // A value equal to the middle goes to the lower half. For 200 the middles begin 128, 192,
      // 224, so its first three bits are 1, 1, 0.
      if (v > middle) {
        path |= 1u << (3 * depth);
        low = middle;
      } else {
        high = middle;
      }
    }
    paths[static_cast<std::size_t>(v)] = path;
  }
  return paths;
}

constexpr std::array<std::uint32_t, 256> kSpreadPaths = MakeSpreadPaths();

}  // namespace

// Reuses the last freed node if there is one. With no free nodes, the numbers below the new
// NodeCount are all in use, so the count itself is the next unused number.
std::int32_t cPalette::NewNode() {
  ColourTree& t = *tree_;
  t.NodeCount = CheckedAdd(t.NodeCount, 1);
  if (t.FreeNodes == 0) {
    if (t.NodeCount > t.Capacity()) {
      const std::int32_t grown = RoundHalfEven(static_cast<double>(t.NodeCount) * 1.1);
      t.Nodes.resize(static_cast<std::size_t>(grown));
    }
    return t.NodeCount;
  }
  const std::int32_t n = t.FreeNodes;
  ColourNode& node = t.Node(n);
  t.FreeNodes = node.NextNode;
  node.Child.fill(0);
  return n;
}

void cPalette::FreeNode(std::int32_t n) {
  ColourTree& t = *tree_;
  ColourNode& node = t.Node(n);
  node.NextNode = t.FreeNodes;
  t.FreeNodes = n;
  // CreateOptimal picks palette entries by this flag from the whole store, so a freed node must
  // not keep it.
  node.IsLeaf = false;
  node.InList = false;
  --t.NodeCount;
}

void cPalette::InsertColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  ColourTree& t = *tree_;
  // Red gives bit 0 of the child slot, green bit 1 and blue bit 2. The colour (200, 100, 50) takes
  // slot 1 at depth 1 and slot 3 at depth 2.
  const std::uint32_t path =
      kSpreadPaths[red] | (kSpreadPaths[green] << 1) | (kSpreadPaths[blue] << 2);
  std::int32_t node = 1;
  for (int depth = 1;; ++depth) {
    const auto slot = static_cast<std::size_t>((path >> (3 * (depth - 1))) & 7u);
    std::int32_t child = t.Node(node).Child[slot];
    if (child == 0) {
      child = NewNode();  // may grow the store: no node reference is held across it
      t.Node(node).Child[slot] = child;
      ColourNode& fresh = t.Node(child);
      fresh.IsLeaf = depth == t.TreeLevels;
      fresh.RedSum = 0;
      fresh.GreenSum = 0;
      fresh.BlueSum = 0;
      fresh.PixelCount = 0;
      fresh.NextNode = 0;
    }
    ColourNode& c = t.Node(child);
    // This may be reached above TreeLevels, where ReduceNodes has turned an inner node into a
    // leaf; the colour then joins that leaf's mean.
    if (c.IsLeaf) {
      if (c.PixelCount == 0) ++t.LeafCount;
      c.PixelCount = CheckedAdd(c.PixelCount, 1);
      c.RedSum = CheckedAdd(c.RedSum, red);
      c.GreenSum = CheckedAdd(c.GreenSum, green);
      c.BlueSum = CheckedAdd(c.BlueSum, blue);
      return;
    }
    // An inner node is listed when first passed through. The root is never listed, so it cannot be
    // merged.
    if (!c.InList) {
      std::int32_t& head = t.LevelLists[static_cast<std::size_t>(depth - 1)];
      c.NextNode = head;
      head = child;
      c.InList = true;
    }
    node = child;
  }
}

bool cPalette::ReduceNodes() {
  ColourTree& t = *tree_;
  int depth = kMaxLevels;
  while (depth >= 1 && t.LevelLists[static_cast<std::size_t>(depth - 1)] == 0) --depth;
  // Taking the deepest list that has nodes guarantees that the chosen node's children are leaves,
  // since an inner child would be listed one level further down.
  if (depth < 1) return false;
  std::int32_t& head = t.LevelLists[static_cast<std::size_t>(depth - 1)];
  const std::int32_t n = head;
  head = t.Node(n).NextNode;

  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  std::int32_t count = 0;
  for (std::size_t slot = 0; slot < 8; ++slot) {
    const std::int32_t child = t.Node(n).Child[slot];
    if (child == 0) continue;
    const ColourNode& c = t.Node(child);
    red = CheckedAdd(red, c.RedSum);
    green = CheckedAdd(green, c.GreenSum);
    blue = CheckedAdd(blue, c.BlueSum);
    count = CheckedAdd(count, c.PixelCount);
    FreeNode(child);
    --t.LeafCount;
    t.Node(n).Child[slot] = 0;
  }
  // The children leave the count and their parent enters it: three children lower it by two, but a
  // single child leaves it unchanged, which is why the caller loops.
  ++t.LeafCount;
  ColourNode& merged = t.Node(n);
  merged.RedSum = red;
  merged.GreenSum = green;
  merged.BlueSum = blue;
  merged.PixelCount = count;
  merged.IsLeaf = true;
  return true;
}

void cPalette::CreateOptimal(cDIBSection& cDIB, std::int32_t PalSize, int nLevels) {
  if (nLevels < 1 || nLevels > kMaxLevels) {
    Raise(err::kInvalidCall, "The colour tree takes 1 to 8 levels");
  }
  const std::int32_t width = cDIB.Width();
  const std::int32_t height = cDIB.Height();
  const std::uint8_t* bits = cDIB.DIBSectionBitsPtr();
  if (bits == nullptr && width > 0 && height > 0) {
    Raise(err::kInvalidCall, "The picture has no pixels");
  }

  const Stopwatch clock;
  tree_ = std::make_unique<ColourTree>();
  ColourTree& t = *tree_;
  t.TreeLevels = static_cast<std::uint8_t>(nLevels);
  t.Nodes.assign(ColourTree::kInitialCapacity, ColourNode{});
  t.NodeCount = 1;

  RaiseInitProgress(CheckedAdd(CheckedSub(height, 1), PalSize));
  if (bits != nullptr) {
    const std::int32_t stride = cDIB.BytesPerScanLine();
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint8_t* pixel =
          bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
      for (std::int32_t x = 0; x < width; ++x, pixel += 3) {
        InsertColour(pixel[2], pixel[1], pixel[0]);
        while (t.LeafCount > PalSize) {
          if (!ReduceNodes()) {
            AskToContinueAfterReduceFailure("Error in reducing nodes");
            break;
          }
        }
      }
      RaiseProgress(y);
    }
  }

  // The old entries go only now, after the last sum that could overflow.
  Clear();
  // The scan covers the whole store, because after merges a live node's number can be higher than
  // NodeCount.
  for (std::int32_t i = 1; i <= t.Capacity(); ++i) {
    const ColourNode& node = t.Node(i);
    if (!node.IsLeaf) continue;
    const double count = node.PixelCount;
    Add(static_cast<std::uint8_t>(RoundHalfEven(node.RedSum / count)),
        static_cast<std::uint8_t>(RoundHalfEven(node.GreenSum / count)),
        static_cast<std::uint8_t>(RoundHalfEven(node.BlueSum / count)));
    RaiseProgress(i);
  }
  RaiseComplete(clock.ElapsedMs());
}

}  // namespace jx
