#pragma once
#include <cstddef>
#include <cstdint>

namespace jx::platform {

// The ways a row can be filtered: a byte at a time (as vector code where the compiler finds
// it), or 32 bytes at a time with AVX2. Both choose the same filter and write the same bytes.
enum class FilterPath { kPortable, kAvx2 };

// PNG row filters (none, sub, up, average, Paeth) chosen row by row as libpng chooses by
// default: the one whose output bytes, read as signed, have the smallest sum of magnitudes.
// `row` and `previous` (zeros above the first row) hold `length` bytes; `bpp` is the bytes per
// complete pixel (at least 1). Writes the filter type and the filtered bytes: length + 1 bytes.
// Takes the fastest path this processor has.
void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                       std::size_t bpp, std::uint8_t* out);
// The same by `path`, which FilterPathUsable(path) must allow.
void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                       std::size_t bpp, std::uint8_t* out, FilterPath path);
bool FilterPathUsable(FilterPath path);

}  // namespace jx::platform
