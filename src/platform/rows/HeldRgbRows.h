#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"

namespace jx::platform {

// The rows of a picture that its encoder takes whole, held top row first as red-green-blue, or
// red-green-blue-alpha, 8 bits a sample: the layout libjxl and libavif read.
class HeldRgbRows {
 public:
  // A side past `largestSide` gives status 2 before anything is allocated; memory that cannot be
  // had raises 7.
  HeldRgbRows(std::int32_t width, std::int32_t height, bool alpha, std::int32_t largestSide)
      : width_(width), height_(height), channels_(alpha ? 4 : 3) {
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    try {
      pixels_.resize(Stride() * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
      Raise(err::kOutOfMemory);
    }
  }

  // The next `count` rows, blue-green-red (with alpha after it when held with alpha).
  void Write(const std::uint8_t* const* rows, std::int32_t count) {
    if (count < 0 || count > height_ - next_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      const std::uint8_t* in = rows[i];
      std::uint8_t* out = pixels_.data() + Stride() * static_cast<std::size_t>(next_);
      for (std::int32_t x = 0; x < width_; ++x, in += channels_, out += channels_) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0];
        if (channels_ == 4) out[3] = in[3];
      }
    }
  }

  // Every row has come: the encoder may run.
  void CheckComplete() const {
    if (pixels_.empty() || next_ != height_) RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Alpha() const { return channels_ == 4; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * channels_; }
  std::uint8_t* Data() { return pixels_.data(); }
  std::size_t Bytes() const { return pixels_.size(); }
  // Once encoded: an encoder kept until its file is committed holds no more.
  void Release() { pixels_ = {}; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  int channels_;
  std::vector<std::uint8_t> pixels_;
  std::int32_t next_ = 0;
};

}  // namespace jx::platform
