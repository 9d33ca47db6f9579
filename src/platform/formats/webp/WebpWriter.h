#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

// The largest width and height a WebP file can hold.
inline constexpr int kWebpMaxSide = 16383;

// Writes a 24-bit bitmap as a WebP: lossy at `quality` (0 to 100), or lossless (the quality is
// then unused). With `alpha` (one byte a pixel, width x height, top row first) the file keeps
// that transparency. Raises 5 like WriteJpeg; a side longer than kWebpMaxSide gives status 2
// before any file is made.
void WriteWebp(const Bitmap& picture, const std::string& path, int quality, bool lossless,
               const std::uint8_t* alpha = nullptr);

// The same into an open stream, which the caller flushes and closes; with `iccProfile` the file
// embeds it (an ICCP chunk).
void WriteWebp(const Bitmap& picture, std::FILE* file, int quality, bool lossless,
               const std::uint8_t* alpha = nullptr,
               const std::vector<std::uint8_t>* iccProfile = nullptr);

// A WebP of width x height that holds its rows, blue-green-red (with alpha after it when
// `alpha`), and encodes them into `file` on Finish as WriteWebp does, embedding `iccProfile`
// when given. The picture's memory is taken when it is made (raising 7 when it cannot be had);
// a size or quality the format cannot take is refused on Finish.
std::unique_ptr<RowEncoder> MakeWebpRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile = {});

}  // namespace jx::platform
