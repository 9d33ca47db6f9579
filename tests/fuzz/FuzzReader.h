#pragma once
// One libFuzzer target per picture reader: the probe, the whole decode, the reduced decode and
// the decode by rows of arbitrary bytes must either succeed or find the data invalid. Anything else
// (a crash, a sanitizer report, an uncaught error, a hang) is a finding; its input is kept as a
// test fixture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture/PictureReader.h"

namespace jx::fuzz {

template <typename Reader>
int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
  // Smaller pixel and row limits than the program's keep each run fast; they are parameters.
  const platform::PictureReading limits{64 << 20, 4 << 20};
  {
    platform::MemorySource source(data, size);
    try {
      Reader(source, limits).ReadInfo();
    } catch (const platform::InvalidPictureData&) {
    }
  }
  {
    platform::MemorySource source(data, size);
    try {
      Reader(source, limits).ReadPicture();
    } catch (const platform::InvalidPictureData&) {
    }
  }
  {
    // The reduced decode of thumbnails (readers without one give nothing).
    platform::MemorySource source(data, size);
    try {
      Reader(source, limits).ReadReduced(8);
    } catch (const platform::InvalidPictureData&) {
    }
  }
  // Rows in bands of varied size, up to as many bytes as the limit: a streamed picture has
  // no size limit of its own, and rows past it would only cost time. Once composited, once
  // with alpha kept and CMYK inks through a conversion of their own.
  for (const bool keepAlpha : {false, true}) {
    platform::MemorySource source(data, size);
    platform::PictureReading rowLimits = limits;
    rowLimits.keepAlpha = keepAlpha;
    if (keepAlpha) {
      rowLimits.cmykToBgr = [](const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width) {
        for (std::int32_t x = 0; x < width; ++x) {
          for (int c = 0; c < 3; ++c) bgr[x * 3 + c] = cmyk[x * 4 + c];
        }
      };
    }
    try {
      Reader reader(source, rowLimits);
      const auto decoder = reader.StartRows();
      const std::size_t rowBytes =
          std::size_t(decoder->Info().width) * static_cast<std::size_t>(decoder->PixelBytes());
      std::vector<std::uint8_t> band(rowBytes * 5);
      std::uint8_t* rows[5];
      for (int i = 0; i < 5; ++i) rows[i] = band.data() + rowBytes * std::size_t(i);
      std::int64_t bytes = 0;
      for (std::int32_t y = 0, n = 1; y < decoder->Info().height && bytes <= limits.maxPixelBytes;
           y += n, n = n % 5 + 1) {
        n = std::min(n, decoder->Info().height - y);
        decoder->Read(rows, n);
        bytes += std::int64_t(rowBytes) * n;
      }
    } catch (const platform::InvalidPictureData&) {
    }
  }
  return 0;
}

}  // namespace jx::fuzz
