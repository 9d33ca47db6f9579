#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/surface/Bitmap.h"

namespace jx::platform {

struct PngBandEncoder;

// A PNG encoded as its rows arrive, top row first: RGB from blue-green-red rows at 24 bits, RGBA
// from blue-green-red-alpha rows at 32, or
// a palette PNG at 1, 4 or 8 bits whose table is colourTable, rows packed as bitmap rows are.
class PngBandWriter {
 public:
  PngBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
                const std::vector<RgbQuad>& colourTable, int threads);
  ~PngBandWriter();
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count);
  void Finish();

 private:
  std::unique_ptr<PngBandEncoder> encoder_;
};

}  // namespace jx::platform
