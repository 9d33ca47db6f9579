#pragma once
#include <cstdint>
#include <optional>

namespace jx::platform {

class ByteSource;

// The bytes of coded data the primary image of a HEIF file is made from: the data of its item
// and, for a derived image (a grid, an overlay, an identity transform), of the items it is
// derived from, as the item locations ('iloc') give them. Each byte of the file counts once
// however many items or tiles name it, and the metadata ('meta', but for its 'idat') counts
// nothing, so a grid of one tile repeated, or of items that all point at the same bytes or at
// the metadata, is as small as its data.
//
// Reads the boxes from `start` (where the file begins) and leaves the source where it was.
// Boxes it cannot follow count as the file's bytes outside its metadata.
std::uint64_t HeifCodedBytes(ByteSource& source, std::uint64_t start);

// The size a primary image that is a grid of tiles or an overlay says its output has, from the
// item's own data: libheif 1.15 allocates the picture at that size whatever its stored size
// ('ispe') says, so it is checked before decoding. nullopt when the primary image is neither or
// its data cannot be read. Leaves the source where it was.
struct HeifCanvas {
  std::uint64_t width = 0, height = 0;
};
std::optional<HeifCanvas> HeifCanvasSize(ByteSource& source, std::uint64_t start);

// Whether the primary image is derived (a grid, an overlay, an identity transform) and whether
// what it is derived from is there: through 'dimg' references that can be read, at any depth,
// items that the item information names as images, and at least one. libheif 1.15 asserts, and
// so aborts the program, on decoding an overlay made from an item that is missing, and decodes
// an overlay made from nothing at the size its data gives. A file whose boxes cannot be read
// counts as complete (libheif refuses those itself). Leaves the source where it was.
struct HeifDerivation {
  bool derived = false;
  bool complete = true;
};
HeifDerivation ReadHeifDerivation(ByteSource& source, std::uint64_t start);

}  // namespace jx::platform
