#pragma once
#include <cstdint>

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

}  // namespace jx::platform
