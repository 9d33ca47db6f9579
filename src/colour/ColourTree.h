#pragma once
#include <cstdint>
#include <vector>

namespace jx {

// The colour tree of an optimal-palette build; it stays in the palette after the build.
struct ColourTree {};

}  // namespace jx
