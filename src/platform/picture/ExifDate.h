#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace jx::platform {

// When a picture was taken, as YYYYMMDDhhmmss, from its Exif (DateTimeOriginal, else DateTime):
// the APP1 segment of a JPEG, a TIFF's own directories, a PNG's eXIf chunk, a WebP's EXIF chunk,
// a JPEG XL container's Exif box (Brotli-compressed too), or the Exif item of a HEIF or AVIF
// file. Nothing when it has none, or a date left blank. Chunks and boxes are walked by their
// sizes with every offset checked, and no more than a megabyte of Exif is read.
std::optional<std::int64_t> ExifDateTaken(const std::string& path);
// The same from a file's bytes in memory (its start is enough for a JPEG).
std::optional<std::int64_t> ExifDateTaken(const std::uint8_t* data, std::size_t size);

}  // namespace jx::platform
