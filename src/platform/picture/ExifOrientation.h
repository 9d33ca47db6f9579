#pragma once
#include <cstddef>
#include <cstdint>

namespace jx::platform {

// The orientation tag (1 to 8) of an Exif APP1 segment's payload ("Exif\0\0" and a TIFF
// structure); 1, upright, when the payload has no valid tag. Every offset is bounds-checked.
int ExifOrientation(const std::uint8_t* payload, std::size_t size);

// The same for an Exif block that may lack the "Exif\0\0" prefix and start with the TIFF
// structure itself, as WebP's EXIF chunk usually does.
int ExifBlockOrientation(const std::uint8_t* block, std::size_t size);

}  // namespace jx::platform
