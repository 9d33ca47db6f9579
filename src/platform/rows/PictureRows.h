#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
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
// What a format's reader decodes, what Open gives and what each stage after it (RowStages.h)
// gives are all rows of this one kind.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  // The upright size; bitsPerPixel as the probe gives it.
  virtual const PictureInfo& Info() const = 0;
  // 3 (blue-green-red), or 4 with straight alpha after them: rows read to keep alpha, of a
  // picture that has transparency.
  virtual int PixelBytes() const { return 3; }
  // Decodes the next `count` rows, each Info().width * PixelBytes() bytes, into rows[0..count).
  // Raises 481 naming the file for damaged data, 7 when memory runs out. Asking past the last row
  // raises 5.
  virtual void Read(std::uint8_t* const* rows, std::int32_t count) = 0;
  // Rows handed out so far.
  virtual std::int32_t RowsRead() const = 0;
};

// The bookkeeping most rows share: a size and pixel size fixed when made, the rows handed out
// counted, and asking past the last row refused (5) before ReadNext is called.
class CountedRows : public PictureRows {
 public:
  const PictureInfo& Info() const final { return info_; }
  int PixelBytes() const final { return pixelBytes_; }
  void Read(std::uint8_t* const* rows, std::int32_t count) final;
  std::int32_t RowsRead() const final { return next_; }

 protected:
  CountedRows(const PictureInfo& info, int pixelBytes) : info_(info), pixelBytes_(pixelBytes) {}
  // Rows as a reader decodes them, which know their size alone.
  CountedRows(std::int32_t width, std::int32_t height, int pixelBytes = 3)
      : CountedRows({width, height, 8 * pixelBytes}, pixelBytes) {}
  // The next `count` rows, never past the last.
  virtual void ReadNext(std::uint8_t* const* rows, std::int32_t count) = 0;

 private:
  PictureInfo info_;
  int pixelBytes_;
  std::int32_t next_ = 0;
};

// How a picture is read: the limits on what a reader may allocate, and the reading choices.
struct PictureReading {
  // How much a reader may allocate for a picture held whole: its 24-bit pixels may not pass
  // this many bytes. Pictures are refused before anything is allocated for them. A picture
  // decoded by rows needs only a few rows, so this limit does not apply to it (CheckRowSize
  // does).
  std::int64_t maxPixelBytes = std::numeric_limits<std::int32_t>::max();
  // The widest row a reader may hold, decoded or as the decoder keeps it.
  std::int64_t maxRowBytes = std::numeric_limits<std::int32_t>::max();
  // What transparent pixels are composited over.
  RgbQuad background = kBackgroundColour;
  // Transparency is kept instead: a picture that has any hands out blue-green-red-alpha rows
  // with straight alpha (4 bytes a pixel); one that has none still gives 3-byte rows.
  bool keepAlpha = false;
  // Set: a CMYK picture's rows go through it instead of the plain inversion of the inks.
  CmykToBgr cmykToBgr{};
};

// Opens a picture file for reading by rows as `reading` says, holding one file descriptor until
// destroyed. Raises like ProbePicture (53 for a missing file, 70 when it may not be read, 481
// for anything that is not a readable picture), and 481 "Picture too large (name)" for one that
// must be held whole (see above) and passes the reading's limit (2 GiB unless it says less).
// Other pictures of any size whose rows fit the row limit are read with a few rows in memory.
std::unique_ptr<PictureRows> Open(const std::string& path, const PictureReading& reading = {});
// The same for a picture file held in memory (kept alive by the caller); `name` is what errors
// show.
std::unique_ptr<PictureRows> Open(const std::uint8_t* data, std::size_t size,
                                  const std::string& name, const PictureReading& reading = {});

// Rows handed out from a picture already decoded whole (bottom-up 24-bit, or 32-bit with
// straight alpha); raises 5 for any other.
std::unique_ptr<PictureRows> HeldRows(std::unique_ptr<Bitmap> picture);

}  // namespace jx::platform
