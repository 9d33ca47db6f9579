#pragma once
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/core/RuntimeError.h"
#include "platform/picture/ByteSource.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

// Thrown by readers for data that is not a readable picture; the entry points turn it into
// error 481 naming the file.
class InvalidPictureData : public std::exception {
 public:
  InvalidPictureData() = default;
  // `reason`: the codec's own words for the damage, for those who want them.
  explicit InvalidPictureData(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return "invalid picture data"; }
  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// Thrown for a picture refused for its size alone; the entry points name it as too large.
class PictureTooLarge : public InvalidPictureData {
 public:
  const char* what() const noexcept override { return "picture too large"; }
};

// Thrown for a picture of a kind the readers do not take; `what` says which kind ("32-bit
// signed integer samples are not supported"), and the entry points name the file after it.
class UnsupportedPicture : public InvalidPictureData {
 public:
  explicit UnsupportedPicture(std::string kind) : kind_(std::move(kind)) {}
  const char* what() const noexcept override { return kind_.c_str(); }

 private:
  std::string kind_;
};

[[noreturn]] void FailInvalidPicture();
// The same, with the codec's words for the damage.
[[noreturn]] void FailInvalidPicture(std::string reason);
[[noreturn]] void FailPictureTooLarge();

// One picture format. A reader reads from its source's current position onwards; the header
// alone for ReadInfo, everything for ReadPicture, the rows as asked for StartRows. One of them
// is called, once, per reader.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // The header alone; refuses sizes only by CheckRowSize, never by the whole-picture limit.
  virtual PictureInfo ReadInfo() = 0;
  virtual std::unique_ptr<Bitmap> ReadPicture() = 0;
  // Decoding by rows: upright, top row first, 24-bit blue-green-red with transparency composited
  // over the background colour, byte for byte the rows of ReadPicture (or 4 bytes a pixel with
  // straight alpha, see PictureReading::keepAlpha). The rows read through this reader and its
  // source, which outlive them, and throw InvalidPictureData for damaged data; after that they
  // are not read again. This default decodes the whole picture with ReadPicture and hands its
  // rows out; readers that can decode a few rows at a time override it.
  virtual std::unique_ptr<PictureRows> StartRows();
  // The picture at 1/denominator of its size where the format decodes it reduced for less than
  // the whole (JPEG); null where it cannot, before anything is read.
  virtual std::unique_ptr<Bitmap> ReadReduced(int denominator) {
    (void)denominator;
    return nullptr;
  }
};

// How many first bytes choose the reader.
inline constexpr std::size_t kPictureHeadBytes = 12;
// True when the first bytes of a file (up to kPictureHeadBytes of them) announce a format that
// a reader here reads.
bool StartsLikePicture(const std::uint8_t* head, std::size_t size);

// The reader for the format that the first bytes announce; nullptr for an unknown format.
std::unique_ptr<PictureReader> MakePictureReader(ByteSource& source, const PictureReading& limits);

// For a picture decoded by rows: refuses (as invalid) a size that is not positive or not a
// 32-bit number, and (as too large) one whose 24-bit row, or the widest row the decoder itself
// holds (`decoderRowBytes`), passes the row limit.
void CheckRowSize(std::int64_t width, std::int64_t height, const PictureReading& limits,
                  std::int64_t decoderRowBytes = 0);

// For a picture held whole: CheckRowSize, and refuses (as too large) one whose 24-bit pixels
// pass the limit.
void CheckPictureSize(std::int64_t width, std::int64_t height, const PictureReading& limits);

// A zeroed 24-bit bitmap of that size after CheckPictureSize; raises 7 when memory cannot be had.
// With `alpha` (the picture has transparency) and limits that keep it, 32-bit with alpha.
std::unique_ptr<Bitmap> NewPicture(std::int64_t width, std::int64_t height,
                                   const PictureReading& limits, bool alpha = false);

// Raises 481 "Picture too large (name)".
[[noreturn]] void RaisePictureTooLarge(const std::string& fileName);

// Runs `action`, turning what readers throw into the numbered errors: 481 naming the file (as
// too large, or as invalid), 7 when memory runs out.
template <typename Action>
decltype(auto) WithPictureErrors(const std::string& fileName, Action&& action) {
  try {
    return action();
  } catch (const PictureTooLarge&) {
    RaisePictureTooLarge(fileName);
  } catch (const UnsupportedPicture& e) {
    Raise(err::kInvalidPicture, std::string(e.what()) + " (" + fileName + ")");
  } catch (const InvalidPictureData& e) {
    RaiseForFile(err::kInvalidPicture, fileName, e.Reason());
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfMemory);
  }
}

// a over the background colour, rounded: (c * a + bg * (255 - a)) / 255.
inline std::uint8_t CompositeOverBackground(std::uint8_t c, std::uint8_t a, std::uint8_t bg) {
  const unsigned x = unsigned{c} * a + unsigned{bg} * (255u - a) + 128u;
  return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

// One pixel of a picture with transparency, as the limits ask: straight blue-green-red-alpha
// into 4 bytes when they keep alpha, else composited over their background into 3.
inline void PutPixel(std::uint8_t* out, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                     std::uint8_t a, const PictureReading& limits) {
  if (limits.keepAlpha) {
    out[0] = b, out[1] = g, out[2] = r, out[3] = a;
    return;
  }
  out[0] = CompositeOverBackground(b, a, limits.background.blue);
  out[1] = CompositeOverBackground(g, a, limits.background.green);
  out[2] = CompositeOverBackground(r, a, limits.background.red);
}

}  // namespace jx::platform
