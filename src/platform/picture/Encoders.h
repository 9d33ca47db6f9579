#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rows/RowEncoder.h"

#include "platform/surface/Bitmap.h"

namespace jx::platform {

// The status that follows "Cannot save the image. GDI+ Error:" when writing fails, numbered as
// the platform's image encoder numbers its failures.
namespace encoder_status {
inline constexpr int kGenericError = 1;      // the codec refused the data
inline constexpr int kInvalidParameter = 2;  // bitmap depth, quality or size the format cannot take
inline constexpr int kOutOfMemory = 3;
inline constexpr int kWin32Error = 7;  // the file could not be created or written
}  // namespace encoder_status

// Writes a 24-bit bitmap as a JPEG at `quality` (0 to 100) with the encoder's standard
// settings. Raises 5 "Cannot save the image. GDI+ Error:" followed by the encoder's code.
// A file left half-written by a failure is removed.
void WriteJpeg(const Bitmap& picture, const std::string& path, int quality);

// Writes a bitmap as PNG: RGB at 24 bits; at 1, 4 and 8 bits a palette PNG of that depth whose
// colour table is the bitmap's. Written by PngBandWriter on DeflateThreads() threads (the
// file is the same whatever their number). Raises 5 like WriteJpeg when encoding fails.
void WritePng(const Bitmap& picture, const std::string& path);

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

// Raises the writing failure with `status`.
[[noreturn]] void RaiseEncoderFailure(int status);

}  // namespace jx::platform
