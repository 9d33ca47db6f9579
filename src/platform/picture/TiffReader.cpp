#include "platform/picture/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/picture/ClaimedSize.h"
#include "platform/picture/OrientedRows.h"
#include "platform/picture/PremultipliedAlpha.h"

namespace jx::platform {

namespace {

struct ClientState {
  ByteSource* source;
  std::uint64_t start;
};

tmsize_t ReadProc(thandle_t user, void* data, tmsize_t size) {
  auto* s = static_cast<ClientState*>(user);
  if (size < 0) return -1;
  return static_cast<tmsize_t>(s->source->Read(data, static_cast<std::size_t>(size)));
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t user, toff_t offset, int whence) {
  auto* s = static_cast<ClientState*>(user);
  const std::uint64_t length = s->source->Size() - s->start;
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->source->Position() - s->start;
  if (whence == SEEK_END) base = length;
  // libtiff passes negative offsets for SEEK_CUR and SEEK_END as wrapped unsigned values.
  const std::uint64_t target = base + offset;
  if (target > length || !s->source->Seek(s->start + target)) {
    return static_cast<toff_t>(-1);
  }
  return target;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t user) {
  auto* s = static_cast<ClientState*>(user);
  return s->source->Size() - s->start;
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Messages are dropped: a failure shows as a failed call, and damaged data is reported as such.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

}  // namespace

struct TiffDecoder {
  ClientState state{};
  TIFF* tiff = nullptr;
  TIFFRGBAImage image{};
  bool begun = false;
  ~TiffDecoder() {
    if (begun) TIFFRGBAImageEnd(&image);
    if (tiff != nullptr) TIFFClose(tiff);
  }
};

TiffReader::TiffReader(ByteSource& source, const ReadLimits& limits)
    : source_(source), limits_(limits), start_(source.Position()) {}

TiffReader::~TiffReader() = default;

bool TiffReader::Recognises(const std::uint8_t* head, std::size_t size) {
  if (size < 4) return false;
  return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

// The first directory, and the conversion to 8-bit RGBA that libtiff offers for every kind of
// picture we take; a kind it cannot convert (floating-point samples, 16-bit CMYK, ...) is
// refused here, before any pixel is read.
void TiffReader::Open() {
  decoder_ = std::make_unique<TiffDecoder>();
  TiffDecoder& d = *decoder_;
  d.state = {&source_, start_};
  const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) FailInvalidPicture();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), QuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), QuietHandler, nullptr);
  // No single buffer of the decoder (a strip, a tile, a table) may pass a few times the
  // picture's own limit.
  const std::int64_t maxAlloc = std::min<std::int64_t>(limits_.maxPixelBytes * 3 + (16 << 20),
                                                       std::numeric_limits<tmsize_t>::max());
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxAlloc));
  d.tiff = TIFFClientOpenExt("picture", "rm", &d.state, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc, options.get());
  if (d.tiff == nullptr) FailInvalidPicture();
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(d.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(d.tiff, TIFFTAG_IMAGELENGTH, &height)) {
    FailInvalidPicture();
  }
  CheckTiffClaim(d.tiff, source_.Size() - start_);
  CheckPictureSize(width, height, limits_);
  char message[1024] = {};
  if (!TIFFRGBAImageOK(d.tiff, message) || !TIFFRGBAImageBegin(&d.image, d.tiff, 1, message)) {
    FailInvalidPicture();
  }
  d.begun = true;
  if (d.image.width != width || d.image.height != height) FailInvalidPicture();
  // Rows as stored: the orientation is applied while they are placed.
  d.image.req_orientation = d.image.orientation;
}

PictureInfo TiffReader::ReadInfo() {
  Open();
  const TIFFRGBAImage& image = decoder_->image;
  std::int64_t w = image.width, h = image.height;
  if (OrientedRows::SwapsSides(image.orientation)) std::swap(w, h);
  CheckPictureSize(w, h, limits_);
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), image.alpha != 0 ? 32 : 24};
}

std::unique_ptr<Bitmap> TiffReader::ReadPicture() {
  Open();
  TiffDecoder& d = *decoder_;
  TIFFRGBAImage& image = d.image;
  const auto width = static_cast<std::int32_t>(image.width);
  const auto height = static_cast<std::int32_t>(image.height);
  const int orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
  std::int64_t w = width, h = height;
  if (OrientedRows::SwapsSides(orientation)) std::swap(w, h);
  auto picture = NewPicture(w, h, limits_);
  const OrientedRows rows(*picture, orientation, width, height);

  // Rows are converted a strip (or a row of tiles) at a time, so each is decoded once.
  std::uint32_t band = 0;
  if (TIFFIsTiled(d.tiff)) {
    TIFFGetField(d.tiff, TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(d.tiff, TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::clamp<std::uint32_t>(band, 1, image.height);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * band);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  const std::uint8_t bg[3] = {limits_.background.blue, limits_.background.green,
                              limits_.background.red};
  for (std::uint32_t y = 0; y < image.height; y += band) {
    const std::uint32_t count = std::min(band, image.height - y);
    image.row_offset = static_cast<int>(y);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), image.width, count)) FailInvalidPicture();
    for (std::uint32_t r = 0; r < count; ++r) {
      const std::uint32_t* in = raster.data() + static_cast<std::size_t>(r) * image.width;
      std::uint8_t* out = row.data();
      for (std::int32_t x = 0; x < width; ++x, ++in, out += 3) {
        const std::uint32_t p = *in;
        const auto a = static_cast<std::uint8_t>(TIFFGetA(p));
        // libtiff hands out colours multiplied by their alpha.
        out[0] = CompositePremultiplied(static_cast<std::uint8_t>(TIFFGetB(p)), a, bg[0]);
        out[1] = CompositePremultiplied(static_cast<std::uint8_t>(TIFFGetG(p)), a, bg[1]);
        out[2] = CompositePremultiplied(static_cast<std::uint8_t>(TIFFGetR(p)), a, bg[2]);
      }
      rows.PutRow(static_cast<std::int32_t>(y + r), row.data());
    }
  }
  return picture;
}

}  // namespace jx::platform
