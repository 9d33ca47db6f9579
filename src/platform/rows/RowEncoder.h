#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jx::platform {

// An output file's encoder, fed the picture's rows top-down in order, a few at a time. How the
// rows are laid out (bits a pixel, palette indices packed or one a byte) is fixed when the
// encoder is made. An encoder either writes as the rows arrive or holds them until Finish.
// Failures raise RuntimeError; the caller removes what was written.
class RowEncoder {
 public:
  virtual ~RowEncoder() = default;
  // The next `count` rows.
  virtual void Write(const std::uint8_t* const* rows, std::int32_t count) = 0;
  // After the last row: completes and flushes the file.
  virtual void Finish() = 0;
};

// Holds one row of a picture kept whole: blue-green-red into `bgr`, and with `alpha` given,
// `in` is blue-green-red-alpha and its alpha goes there, one byte a pixel.
inline void HoldRow(const std::uint8_t* in, std::size_t width, std::uint8_t* bgr,
                    std::uint8_t* alpha) {
  if (alpha == nullptr) {
    std::memcpy(bgr, in, 3 * width);
    return;
  }
  for (std::size_t x = 0; x < width; ++x, in += 4, bgr += 3) {
    bgr[0] = in[0], bgr[1] = in[1], bgr[2] = in[2];
    alpha[x] = in[3];
  }
}

}  // namespace jx::platform
