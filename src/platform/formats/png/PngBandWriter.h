#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Writes a PNG fed a band of rows at a time, compressing on several threads: the filtered rows
// are cut into blocks, each deflated on a worker with the 32 KiB before it as its dictionary,
// and the blocks are written in order as one zlib stream. Memory holds a few rows and a bounded
// number of blocks, whatever the picture's size; the file's bytes do not depend on `threads`.
// Failures raise 5 "Cannot save the image. GDI+ Error:" with the encoder status: 2 for
// parameters or a row count the picture cannot take, 3 when memory runs out, 7 when the file
// cannot be written.
class PngBandWriter final : public RowEncoder {
 public:
  // Writes a PNG of width x height into `file` (open for writing, at its start). bitCount 24:
  // RGB from blue-green-red rows; 32: RGBA from blue-green-red-alpha rows; 1, 4, 8: a palette PNG
  // of that depth whose table is colourTable (2^bitCount entries), rows packed as bitmap rows are
  // (leftmost pixel in the high bits). threads: compressing threads (>= 1); at 1 the caller's
  // thread compresses. iccProfile: embedded as an iCCP chunk when given.
  PngBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
                const std::vector<RgbQuad>& colourTable, int threads,
                const std::vector<std::uint8_t>* iccProfile = nullptr);
  // Joins its threads; an unfinished file is left to the caller to remove.
  ~PngBandWriter() override;
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  // Rows top-down, in order.
  void Write(const std::uint8_t* const* rows, std::int32_t count) override;
  // After the last row: ends the stream, writes IEND, flushes.
  void Finish() override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace jx::platform
