#pragma once
#include <cstddef>
#include <cstdint>

namespace jx::platform {

// zlib's Adler-32 checksum of `size` bytes continued from `adler` (1 to start), the same
// number as zlib's adler32_z: 32 bytes at a time where the processor has AVX2, which the PNG
// writer's blocks of filtered rows pass through at several times zlib's pace; zlib's own for
// the bytes left over and on other processors.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

}  // namespace jx::platform
