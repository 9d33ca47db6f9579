#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"

namespace jx::platform {

struct JpegEncoder;

// The largest width and height a JPEG can hold.
inline constexpr std::int32_t kJpegMaxSide = 65500;

// The largest ICC profile a JPEG can hold: 255 APP2 markers of 65519 bytes of it each.
inline constexpr std::size_t kJpegMaxProfileBytes = std::size_t{255} * 65519;

// A JPEG encoded as its rows arrive, top row first, blue-green-red, with the encoder's standard
// settings at `quality` (0 to 100), embedding `iccProfile` (APP2 markers) when given. Failures
// raise 5 "Cannot save the image. GDI+ Error:" with the encoder's status (2 for a profile past
// kJpegMaxProfileBytes).
class JpegBandWriter final : public RowEncoder {
 public:
  JpegBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int quality,
                 const std::vector<std::uint8_t>* iccProfile = nullptr);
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
