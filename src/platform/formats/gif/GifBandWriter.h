#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

struct GifFileType;

namespace jx::platform {

// The largest width and height a GIF can describe.
inline constexpr std::int32_t kGifMaxSide = 65535;

// A GIF encoded as its rows arrive: one picture whose global colour table is `table` (2, 16 or
// 256 entries for 1, 4 or 8 bits) and whose rows are packed as bitmap rows of that depth
// (leftmost pixel in the high bits), top row first. Rows of 8 bits (one index a byte) may also
// go with a smaller table of 2, 4, ... 128 entries, every index within it. With `transparent`
// from 0 to the table's end, that entry is the transparent one (a GIF89a graphic control
// extension says so); -1 writes none. Raises 5 "Cannot save the image. GDI+ Error:" with the
// encoder's status: 2 for a depth, table or entry that does not fit or a side over kGifMaxSide
// pixels, 3 when memory runs out, 7 when writing fails, 1 when the encoder refuses.
class GifBandWriter final : public RowEncoder {
 public:
  GifBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
                const std::vector<RgbQuad>& table, int transparent = -1);
  ~GifBandWriter() override;
  GifBandWriter(const GifBandWriter&) = delete;
  GifBandWriter& operator=(const GifBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count) override;
  void Finish() override;

 private:
  GifFileType* gif_ = nullptr;
  std::int32_t width_;
  int bits_;
  std::vector<std::uint8_t> line_;
};

}  // namespace jx::platform
