#pragma once
#include <cstddef>
#include <cstdint>

namespace jx::platform {

// PNG row filters (none, sub, up, average, Paeth) chosen row by row as libpng chooses by
// default: the one whose output bytes, read as signed, have the smallest sum of magnitudes.
// `row` and `previous` (zeros above the first row) hold `length` bytes; `bpp` is the bytes per
// complete pixel (at least 1). Writes the filter type and the filtered bytes: length + 1 bytes.
void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                       std::size_t bpp, std::uint8_t* out);

}  // namespace jx::platform
