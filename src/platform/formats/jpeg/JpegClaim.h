#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

struct jpeg_decompress_struct;

namespace jx::platform {

// JPEG, after jpeg_read_header (which stops at the first scan): with Huffman coding every 8 x 8
// block of every component of the first scan takes at least two codes of a bit each (the DC
// difference and an AC code), in a progressive file's first scan (which must be a DC scan) one.
// A component sampled less than the most has fewer blocks, which are counted. Only a quarter of
// that least is asked (libjpeg's optimised tables reach it exactly with one colour). Arithmetic
// coding takes kDenseCodingPixelsPerByte.
void CheckJpegClaim(const jpeg_decompress_struct& cinfo, std::uint64_t fileBytes);

}  // namespace jx::platform
