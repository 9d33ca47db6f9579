#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture/Picture.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

// A picture decoded a few rows at a time, upright (Exif orientation applied), top row first,
// as 24-bit blue-green-red with transparency composited over the background colour, byte for
// byte the rows LoadPicture gives. Only pictures whose result needs every pixel first (a turned
// photograph, an interlaced PNG or GIF, WebP, HEIF) are held whole while their rows are handed
// out, past a size in a temporary file (see HeldMemory.h); a progressive JPEG keeps its
// coefficients, not its pixels, and a run-length bitmap an index of where its rows start.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  // The upright size; bitsPerPixel as the probe gives it.
  virtual const PictureInfo& Info() const = 0;
  // 3 (blue-green-red), or 4 with straight alpha after them: rows opened to keep alpha, of a
  // picture that has transparency.
  virtual int PixelBytes() const { return 3; }
  // Decodes the next `count` rows, each Info().width * PixelBytes() bytes, into rows[0..count).
  // Raises 481 naming the file for damaged data, 7 when memory runs out. Asking past the last row
  // raises 5.
  virtual void Read(std::uint8_t* const* rows, std::int32_t count) = 0;
  // Rows handed out so far.
  virtual std::int32_t RowsRead() const = 0;
};

// Opens a picture file for reading by rows, holding one file descriptor until destroyed.
// Raises like ProbePicture (53 for a missing file, 70 when it may not be read, 481 for anything
// that is not a readable picture), and 481 "Picture too large (name)" for one that must be
// held whole (see above) and passes the 2 GiB limit of LoadPicture. Other pictures of any size
// whose rows fit 32 bits are read with a few rows in memory.
std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path);
// The same with transparency composited over `background`.
std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path, RgbQuad background);
// The same with transparency kept: a picture that has any gives 4-byte rows (see PixelBytes).
std::unique_ptr<PictureRows> OpenPictureRowsWithAlpha(const std::string& path);

// How a picture's rows are read: the colour transparency is composited over, or transparency
// kept (4-byte rows where the picture has any), and how CMYK inks become colours.
struct RowReading {
  RgbQuad background = kBackgroundColour;
  bool keepAlpha = false;
  // Set: a CMYK picture's rows go through it. Unset: the plain inversion of the inks.
  CmykToBgr cmykToBgr{};
};
std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path, const RowReading& reading);

// The same for a picture held in memory (kept alive by the caller); `name` is what errors show.
std::unique_ptr<PictureRows> OpenPictureRowsData(const std::uint8_t* data, std::size_t size,
                                                 const std::string& name);

// Rows handed out from a picture already decoded whole (bottom-up 24-bit, or 32-bit with
// straight alpha).
std::unique_ptr<PictureRows> HoldPictureRows(std::unique_ptr<Bitmap> picture);

}  // namespace jx::platform
