#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/formats/bmp/BmpReader.h"

namespace jx::platform {

// Run-length bitmap data (RLE8 and RLE4) decoded from any place in it: rows come from their
// stored order, and a skipped pixel is the background, or clear where alpha is kept (4 bytes
// a pixel).
class RunLengthWalk {
 public:
  // Where the decoder stands between two codes: the byte of the next code, and the pixel.
  struct Cursor {
    std::uint64_t offset = 0;
    std::int32_t x = 0;
    std::int32_t row = 0;  // in stored order
  };
  // `palette`: 256 blue-green-red entries.
  RunLengthWalk(ByteSource& source, const BmpLayout& layout, const std::uint8_t* palette,
                int pixelBytes, RgbQuad background);

  // Decodes from `from` until the cursor stands on row `stop` or past it between two codes, or
  // the data ends; writes stored row r's pixels through rowAt(r) where it is not null. `between`,
  // when set, sees the cursor before each code. Returns the cursor where it stopped; false in
  // `more` when the data ended. Throws InvalidPictureData for damaged data.
  Cursor Walk(Cursor from, std::int32_t stop,
              const std::function<std::uint8_t*(std::int32_t)>& rowAt,
              const std::function<void(const Cursor&)>& between, bool& more);

  // `pixels` skipped pixels from p.
  void Skip(std::uint8_t* p, std::size_t pixels) const;

 private:
  ByteSource& source_;
  const BmpLayout& l_;
  const std::uint8_t* palette_;
  int n_;
  RgbQuad background_;
};

// The rows of a run-length bitmap top row first, a band of stored rows decoded at a time from
// where an index made by one pass over the data says the band starts: a few rows in memory
// whatever the picture's size. `layout` and `palette` are copied; `source` outlives it.
std::unique_ptr<PictureRows> StartRunLengthRows(ByteSource& source, const BmpLayout& layout,
                                                const std::uint8_t* palette,
                                                const PictureReading& limits);

}  // namespace jx::platform
