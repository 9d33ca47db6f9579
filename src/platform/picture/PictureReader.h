#pragma once
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "platform/picture/ByteSource.h"
#include "platform/picture/Picture.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

// How much a reader may allocate for the result: the 24-bit pixels of a picture may not pass
// this many bytes. Pictures are refused before anything is allocated for them.
struct ReadLimits {
  std::int64_t maxPixelBytes = std::numeric_limits<std::int32_t>::max();
};

// Thrown by readers for data that is not a readable picture; the entry points turn it into
// error 481 naming the file.
class InvalidPictureData : public std::exception {
 public:
  const char* what() const noexcept override { return "invalid picture data"; }
};

[[noreturn]] void FailInvalidPicture();

// One picture format. A reader reads from its source's current position onwards; the header
// alone for ReadInfo, everything for ReadPicture. Each is called at most once per reader.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  virtual PictureInfo ReadInfo() = 0;
  virtual std::unique_ptr<Bitmap> ReadPicture() = 0;
};

// The reader for the format that the first bytes announce; nullptr for an unknown format.
std::unique_ptr<PictureReader> MakePictureReader(ByteSource& source, const ReadLimits& limits);

// Refuses a size that is not positive or whose 24-bit pixels pass the limit.
void CheckPictureSize(std::int64_t width, std::int64_t height, const ReadLimits& limits);

// A zeroed 24-bit bitmap of that size after CheckPictureSize; raises 7 when memory cannot be had.
std::unique_ptr<Bitmap> NewPicture(std::int64_t width, std::int64_t height,
                                   const ReadLimits& limits);

// a over the background colour, rounded: (c * a + bg * (255 - a)) / 255.
inline std::uint8_t CompositeOverBackground(std::uint8_t c, std::uint8_t a, std::uint8_t bg) {
  const unsigned x = unsigned{c} * a + unsigned{bg} * (255u - a) + 128u;
  return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

}  // namespace jx::platform
