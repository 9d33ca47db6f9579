#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/picture/RowEncoder.h"

namespace jx::platform {

struct JpegEncoder;

// The largest width and height a JPEG can hold.
inline constexpr std::int32_t kJpegMaxSide = 65500;

// A JPEG encoded as its rows arrive, top row first, blue-green-red, with the encoder's standard
// settings at `quality` (0 to 100). Failures raise 5 "Cannot save the image. GDI+ Error:" with
// the encoder's status.
class JpegBandWriter final : public RowEncoder {
 public:
  JpegBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int quality);
  ~JpegBandWriter() override;
  JpegBandWriter(const JpegBandWriter&) = delete;
  JpegBandWriter& operator=(const JpegBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count) override;
  // After the last row: ends the file's data.
  void Finish() override;

 private:
  std::unique_ptr<JpegEncoder> encoder_;
};

}  // namespace jx::platform
