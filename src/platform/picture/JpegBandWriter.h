#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

namespace jx::platform {

struct JpegEncoder;

// A JPEG encoded as its rows arrive, top row first, blue-green-red, with the encoder's standard
// settings at `quality` (0 to 100). Failures raise 5 "Cannot save the image. GDI+ Error:" with
// the encoder's status.
class JpegBandWriter {
 public:
  JpegBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int quality);
  ~JpegBandWriter();
  JpegBandWriter(const JpegBandWriter&) = delete;
  JpegBandWriter& operator=(const JpegBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count);
  // After the last row: ends the file's data.
  void Finish();

 private:
  std::unique_ptr<JpegEncoder> encoder_;
};

}  // namespace jx::platform
