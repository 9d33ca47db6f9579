#include "platform/formats/tiff/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/formats/tiff/TiffClaim.h"
#include "platform/formats/tiff/TiffQuiet.h"
#include "platform/formats/tiff/TiffSamples.h"
#include "platform/rows/OrientedRows.h"
#include "platform/rows/PremultipliedAlpha.h"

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

// libtiff undoes horizontal differencing of 8-, 16-, 32- and 64-bit samples and the
// floating-point predictor of floating-point samples, and refuses others.
bool PredictorUndone(std::uint16_t predictor, std::uint16_t bits, bool floating) {
  switch (predictor) {
    case PREDICTOR_NONE:
      return true;
    case PREDICTOR_HORIZONTAL:
      return bits == 8 || bits == 16 || bits == 32 || bits == 64;
    case PREDICTOR_FLOATINGPOINT:
      return floating && (bits == 16 || bits == 24 || bits == 32 || bits == 64);
    default:
      return false;
  }
}

// The kinds of picture libtiff's RGBA conversion refuses that we unpack ourselves: unsigned
// samples of 1 to 16, 24 and 32 bits and floating-point samples of 16, 32 and 64 bits; grey,
// palette (up to 16 bits), RGB or CMYK, with or without alpha, in any compression libtiff
// decodes. Null for anything else.
std::unique_ptr<TiffSamples> OwnSamples(TIFF* tif, const PictureReading& limits) {
  std::uint16_t bits = 0, samples = 0, format = 0, planar = 0, compression = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const bool floating = format == SAMPLEFORMAT_IEEEFP;
  if ((format != SAMPLEFORMAT_UINT && !floating) || !TiffSamples::Takes(bits, floating) ||
      samples < 1 || !TIFFIsCODECConfigured(compression)) {
    return nullptr;
  }
  std::uint16_t predictor = PREDICTOR_NONE;
  TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
  if (!PredictorUndone(predictor, bits, floating)) return nullptr;
  std::uint16_t extraCount = 0;
  std::uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
  if (extraCount > samples) return nullptr;
  std::uint16_t photometric = 0;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    const int colour = samples - extraCount;
    if (colour != 1 && colour != 3) return nullptr;
    photometric = colour == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  }
  TiffSamples::Layout layout;
  layout.bits = bits;
  layout.floating = floating;
  std::uint16_t inks = INKSET_CMYK;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
      layout.colour = TiffSamples::Colour::kMinIsBlack;
      break;
    case PHOTOMETRIC_MINISWHITE:
      layout.colour = TiffSamples::Colour::kMinIsWhite;
      break;
    case PHOTOMETRIC_PALETTE:
      layout.colour = TiffSamples::Colour::kPalette;
      break;
    case PHOTOMETRIC_RGB:
      layout.colour = TiffSamples::Colour::kRgb;
      break;
    case PHOTOMETRIC_SEPARATED:
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
      if (inks != INKSET_CMYK) return nullptr;
      layout.colour = TiffSamples::Colour::kCmyk;
      break;
    default:
      return nullptr;
  }
  if (layout.colour == TiffSamples::Colour::kPalette && (floating || bits > 16)) return nullptr;
  const int colour = layout.colour == TiffSamples::Colour::kRgb    ? 3
                     : layout.colour == TiffSamples::Colour::kCmyk ? 4
                                                                   : 1;
  if (samples < colour) return nullptr;
  // The first extra sample is alpha as libtiff's own conversion takes it: marked as such, or
  // unmarked beside three colours, or a fourth sample of RGB that no tag explains.
  if (samples > colour) {
    const std::uint16_t kind = extraCount > 0 ? extraKinds[0] : EXTRASAMPLE_UNSPECIFIED;
    if (kind == EXTRASAMPLE_UNASSALPHA) {
      layout.alpha = TiffSamples::Alpha::kUnassociated;
    } else if (kind == EXTRASAMPLE_ASSOCALPHA ||
               (kind == EXTRASAMPLE_UNSPECIFIED && samples > 3 &&
                (extraCount > 0 || (samples == 4 && colour == 3)))) {
      layout.alpha = TiffSamples::Alpha::kAssociated;
    }
  }
  layout.samplesPerPixel = planar == PLANARCONFIG_SEPARATE && samples > 1 ? 0 : samples;
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (layout.colour == TiffSamples::Colour::kPalette &&
      !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    return nullptr;
  }
  return std::make_unique<TiffSamples>(layout, red, green, blue, limits.background,
                                       limits.keepAlpha);
}

// What a picture that no conversion takes is, in words: its samples, its compression, its
// colours or its predictor.
std::string UnsupportedKind(TIFF* tif) {
  std::uint16_t bits = 0, format = 0, compression = 0, photometric = 0, predictor = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const bool floating = format == SAMPLEFORMAT_IEEEFP;
  const std::string depth = std::to_string(bits) + "-bit ";
  switch (format) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID:
      if (!TiffSamples::Takes(bits, false)) return depth + "integer samples are not supported";
      break;
    case SAMPLEFORMAT_INT:
      return depth + "signed integer samples are not supported";
    case SAMPLEFORMAT_IEEEFP:
      if (!TiffSamples::Takes(bits, true)) return depth + "float samples are not supported";
      break;
    default:
      return "complex samples are not supported";
  }
  if (!TIFFIsCODECConfigured(compression)) {
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    return codec != nullptr ? std::string(codec->name) + " compression is not supported"
                            : "compression " + std::to_string(compression) + " is not supported";
  }
  if (TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor) &&
      !PredictorUndone(predictor, bits, floating)) {
    return "predictor " + std::to_string(predictor) + " with " + depth + "samples is not supported";
  }
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    switch (photometric) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_RGB:
      case PHOTOMETRIC_PALETTE:
        break;
      case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK) return "inks other than CMYK are not supported";
        break;
      }
      case PHOTOMETRIC_YCBCR:
        return depth + "YCbCr samples are not supported";
      case PHOTOMETRIC_CIELAB:
      case PHOTOMETRIC_ICCLAB:
      case PHOTOMETRIC_ITULAB:
        return depth + "L*a*b* samples are not supported";
      case PHOTOMETRIC_LOGL:
      case PHOTOMETRIC_LOGLUV:
        return "LogLuv samples are not supported";
      default:
        return "photometric interpretation " + std::to_string(photometric) + " is not supported";
    }
  }
  return {};
}

}  // namespace

// The name libtiff knows the file by.
constexpr const char* kClientName = "picture";

// Keeps libtiff's first error message for the decoder (its later ones follow from it);
// warnings are dropped.
int KeepTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* error = static_cast<std::string*>(user);
  if (error->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // The part of libtiff that speaks, unless it is the file (which the report names).
    if (module != nullptr && std::strcmp(module, kClientName) != 0)
      *error = module + std::string(": ");
    *error += text;
  }
  return 1;
}

struct TiffDecoder {
  ClientState state{};
  std::string error;  // libtiff's words for the damage, once it has said them
  TIFF* tiff = nullptr;
  // libtiff's conversion to RGBA when it takes the picture (`begun`), else our own unpacking.
  TIFFRGBAImage image{};
  bool begun = false;
  std::unique_ptr<TiffSamples> samples;
  std::uint32_t width = 0, height = 0;
  int orientation = 1;  // 1 to 8
  ~TiffDecoder() {
    if (begun) TIFFRGBAImageEnd(&image);
    if (tiff != nullptr) TIFFClose(tiff);
  }
  bool Alpha() const { return begun ? image.alpha != 0 : samples->HasAlpha(); }
  // Refuses the picture as damaged, in libtiff's words where it gave any (else `fallback`).
  [[noreturn]] void Fail(const char* fallback = "") const {
    FailInvalidPicture(error.empty() ? std::string(fallback) : error);
  }
  int pixelBytes = 3;  // of a decoded pixel: 4 where alpha is kept
};

namespace {

// The stored rows of a picture, top row first, each decoded once: a strip's rows one by one
// where libtiff decodes them so, else a strip (or a row of tiles) at a time. A row whose data
// is damaged ends the reading; the rows before it are whole.
class TiffRows {
 public:
  TiffRows(TiffDecoder& d, const PictureReading& limits)
      : d_(d),
        tif_(d.tiff),
        bg_{limits.background.blue, limits.background.green, limits.background.red},
        n_(static_cast<std::size_t>(d.pixelBytes)) {
    tiled_ = TIFFIsTiled(tif_) != 0;
    std::uint32_t chunkHeight = 0;
    if (tiled_) {
      TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &chunkWidth_);
      TIFFGetField(tif_, TIFFTAG_TILELENGTH, &chunkHeight);
      chunkBytes_ = TIFFTileSize(tif_);
      rowBytes_ = TIFFTileRowSize(tif_);
    } else {
      chunkWidth_ = d.width;
      TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &chunkHeight);
      chunkBytes_ = TIFFStripSize(tif_);
      rowBytes_ = TIFFScanlineSize(tif_);
    }
    if (chunkWidth_ == 0 || chunkHeight == 0 || chunkBytes_ <= 0 || rowBytes_ <= 0) {
      d.Fail();
    }
    chunkHeight_ = std::min(chunkHeight, d.height);
    across_ = tiled_ ? (d.width - 1) / chunkWidth_ + 1 : 1;

    // The sample planes read for a band, as libtiff's own conversion reads them: the colour
    // channels, then alpha (or the black of CMYK).
    std::uint16_t samplesPerPixel = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE && samplesPerPixel > 1;
    int planes = 1;
    if (d.begun) {
      const TIFFRGBAImage& image = d.image;
      if (separate != (image.isContig == 0)) d_.Fail();
      if (separate) {
        const bool grey = image.photometric == PHOTOMETRIC_MINISWHITE ||
                          image.photometric == PHOTOMETRIC_MINISBLACK ||
                          image.photometric == PHOTOMETRIC_PALETTE;
        planes = (grey ? 1 : 3) + (image.alpha != 0 ? 1 : 0);
      }
      // Subsampled YCbCr comes in blocks of rows; those are converted together.
      if (image.photometric == PHOTOMETRIC_YCBCR && !separate) {
        std::uint16_t horizontal = 1, vertical = 1;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        if (vertical != 1 && vertical != 2 && vertical != 4) d_.Fail();
        if (chunkHeight_ < d.height && chunkHeight_ % vertical != 0) d_.Fail();
        blockRows_ = vertical;
      }
    } else {
      if (separate) planes = d.samples->Planes();
      // Our unpacking reads no byte beyond the rows libtiff hands out.
      if (std::uint64_t(rowBytes_) != d.samples->RowBytes(chunkWidth_) ||
          std::uint64_t(chunkBytes_) < std::uint64_t(rowBytes_) * chunkHeight_) {
        d_.Fail();
      }
    }
    if (planes > 4) d_.Fail();
    for (int p = 0; p < planes; ++p) planes_.push_back(static_cast<std::uint16_t>(p));
    // Rows of strips of samples together decode one at a time, without a strip in memory.
    byRow_ = !tiled_ && !separate && blockRows_ == 1;
    if (byRow_) chunkHeight_ = 1;
  }

  // Raises as too large when a band's buffers would pass `maxBytes`.
  void Allocate(std::int64_t maxBytes) {
    const auto max = static_cast<std::uint64_t>(maxBytes);
    const std::uint64_t chunk = byRow_ ? std::uint64_t(rowBytes_) : std::uint64_t(chunkBytes_);
    const std::uint64_t chunks = planes_.size() * std::uint64_t{across_};
    const std::uint64_t rasterRow = d_.begun ? std::uint64_t{d_.width} * sizeof(std::uint32_t) : 0;
    if (chunk > max / chunks || (rasterRow != 0 && chunkHeight_ > max / rasterRow) ||
        rasterRow * chunkHeight_ > max - chunk * chunks) {
      FailPictureTooLarge();
    }
    chunks_.resize(chunks);
    for (auto& c : chunks_) c.resize(chunk);
    raster_.resize(d_.begun ? std::size_t{d_.width} * chunkHeight_ : 0);
  }

  [[noreturn]] void Fail() const { d_.Fail(); }

  // The next stored row as blue-green-red; false when its data is damaged.
  bool Next(std::uint8_t* bgr) {
    if (failed_ || next_ >= d_.height) return false;
    if (next_ >= bandTop_ + bandRows_) {
      if (!LoadBand(next_)) {
        failed_ = true;
        return false;
      }
    }
    const std::uint32_t inBand = next_ - bandTop_;
    if (d_.begun) {
      const std::uint32_t* in = raster_.data() + std::size_t{inBand} * d_.width;
      for (std::uint32_t x = 0; x < d_.width; ++x, ++in, bgr += n_) {
        const std::uint32_t p = *in;
        const auto a = static_cast<std::uint8_t>(TIFFGetA(p));
        if (n_ == 4) {
          bgr[0] = static_cast<std::uint8_t>(TIFFGetB(p));
          bgr[1] = static_cast<std::uint8_t>(TIFFGetG(p));
          bgr[2] = static_cast<std::uint8_t>(TIFFGetR(p));
          bgr[3] = a;
          UnmultiplyAlpha(bgr);
          continue;
        }
        // libtiff hands out colours multiplied by their alpha.
        bgr[0] = CompositePremultiplied(static_cast<std::uint8_t>(TIFFGetB(p)), a, bg_[0]);
        bgr[1] = CompositePremultiplied(static_cast<std::uint8_t>(TIFFGetG(p)), a, bg_[1]);
        bgr[2] = CompositePremultiplied(static_cast<std::uint8_t>(TIFFGetR(p)), a, bg_[2]);
      }
    } else {
      const std::uint8_t* planes[4];
      const std::size_t offset = byRow_ ? 0 : std::size_t{inBand} * std::size_t(rowBytes_);
      for (std::uint32_t c = 0; c < across_; ++c) {
        for (std::size_t p = 0; p < planes_.size(); ++p) {
          planes[p] = Chunk(p, c) + offset;
        }
        const std::uint32_t x = c * chunkWidth_;
        d_.samples->Convert(planes, std::min(chunkWidth_, d_.width - x), bgr + n_ * std::size_t{x});
      }
    }
    ++next_;
    return true;
  }

 private:
  std::uint8_t* Chunk(std::size_t plane, std::uint32_t column) {
    return chunks_[plane * across_ + column].data();
  }

  bool LoadBand(std::uint32_t top) {
    bandTop_ = top;
    bandRows_ = std::min(chunkHeight_, d_.height - top);
    if (byRow_) {
      if (TIFFReadScanline(tif_, Chunk(0, 0), top, 0) < 0) return false;
    } else {
      for (std::size_t p = 0; p < planes_.size(); ++p) {
        for (std::uint32_t c = 0; c < across_; ++c) {
          std::vector<std::uint8_t>& chunk = chunks_[p * across_ + c];
          const tmsize_t size = static_cast<tmsize_t>(chunk.size());
          const tmsize_t got =
              tiled_ ? TIFFReadEncodedTile(
                           tif_, TIFFComputeTile(tif_, c * chunkWidth_, top, 0, planes_[p]),
                           chunk.data(), size)
                     : TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, top, planes_[p]),
                                            chunk.data(), size);
          if (got < 0) return false;
          // The last strip is shorter: what it does not fill reads as zero.
          std::fill(chunk.begin() + std::min(got, size), chunk.end(), std::uint8_t{0});
        }
      }
    }
    if (d_.begun) Convert();
    return true;
  }

  // libtiff's conversion of the band, placed as its own whole-picture reading places it.
  void Convert() {
    TIFFRGBAImage& image = d_.image;
    for (std::uint32_t c = 0; c < across_; ++c) {
      const std::uint32_t x = c * chunkWidth_;
      const std::uint32_t count = std::min(chunkWidth_, d_.width - x);
      const auto fromSkew = static_cast<std::int32_t>(chunkWidth_ - count);
      const auto toSkew = static_cast<std::int32_t>(d_.width - count);
      std::uint32_t* out = raster_.data() + x;
      if (image.isContig) {
        image.put.contig(&image, out, x, bandTop_, count, bandRows_, fromSkew, toSkew, Chunk(0, c));
      } else {
        const bool grey = planes_.size() < 3;
        std::uint8_t* red = Chunk(0, c);
        std::uint8_t* green = grey ? red : Chunk(1, c);
        std::uint8_t* blue = grey ? red : Chunk(2, c);
        std::uint8_t* alpha = image.alpha != 0 ? Chunk(planes_.size() - 1, c) : nullptr;
        image.put.separate(&image, out, x, bandTop_, count, bandRows_, fromSkew, toSkew, red, green,
                           blue, alpha);
      }
    }
  }

  TiffDecoder& d_;
  TIFF* tif_;
  std::uint8_t bg_[3];
  std::size_t n_;  // bytes of a pixel handed out
  bool tiled_ = false;
  bool byRow_ = false;
  std::uint32_t chunkWidth_ = 0, chunkHeight_ = 0;  // a tile, or a strip's rows (whole width)
  tmsize_t chunkBytes_ = 0, rowBytes_ = 0;
  std::uint32_t across_ = 1;  // chunks side by side
  std::uint32_t blockRows_ = 1;
  std::vector<std::uint16_t> planes_;
  std::vector<std::vector<std::uint8_t>> chunks_;  // the band's data, plane by plane
  std::vector<std::uint32_t> raster_;              // libtiff's conversion of the band
  std::uint32_t next_ = 0, bandTop_ = 0, bandRows_ = 0;
  bool failed_ = false;
};

// The most a band's buffers may take, as for libtiff's own: a few times the picture's limit.
std::int64_t MaxBuffer(const PictureReading& limits) {
  return std::min<std::int64_t>(limits.maxPixelBytes * 3 + (16 << 20),
                                std::numeric_limits<tmsize_t>::max());
}

class TiffDecodedRows final : public CountedRows {
 public:
  TiffDecodedRows(TiffDecoder& d, const PictureReading& limits)
      : CountedRows(static_cast<std::int32_t>(d.width), static_cast<std::int32_t>(d.height),
                    d.pixelBytes),
        rows_(d, limits) {
    rows_.Allocate(MaxBuffer(limits));
  }
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    // The rows before damaged data are handed out whole.
    for (std::int32_t i = 0; i < count; ++i) {
      if (!rows_.Next(rows[i])) rows_.Fail();
    }
  }

 private:
  TiffRows rows_;
};

}  // namespace

TiffReader::TiffReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits), start_(source.Position()) {}

TiffReader::~TiffReader() = default;

bool TiffReader::Recognises(const std::uint8_t* head, std::size_t size) {
  if (size < 4) return false;
  return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

// The first directory, and how its samples become colours: libtiff's conversion to 8-bit RGBA
// for every kind it takes, our own unpacking for the depths and kinds it does not (10-bit RGB,
// 12-bit grey, 16-bit palettes, ...). Anything else (floating-point samples, 16-bit CMYK, ...)
// is refused here, before any pixel is read.
void TiffReader::Open() {
  decoder_ = std::make_unique<TiffDecoder>();
  TiffDecoder& d = *decoder_;
  d.state = {&source_, start_};
  const auto options = QuietTiffOptions();
  if (!options) FailInvalidPicture();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffError, &d.error);
  // No single buffer of the decoder (a strip, a tile, a table) may pass a few times the
  // picture's own limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(MaxBuffer(limits_)));
  d.tiff = TIFFClientOpenExt(kClientName, "rm", &d.state, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc, options.get());
  if (d.tiff == nullptr) d.Fail();
  if (!TIFFGetField(d.tiff, TIFFTAG_IMAGEWIDTH, &d.width) ||
      !TIFFGetField(d.tiff, TIFFTAG_IMAGELENGTH, &d.height)) {
    d.Fail();
  }
  CheckTiffClaim(d.tiff, source_.Size() - start_);
  CheckRowSize(d.width, d.height, limits_, std::int64_t{d.width} * 4);
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(d.tiff, TIFFTAG_ORIENTATION, &orientation);
  d.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  char message[1024] = {};
  // Alpha kept exactly: libtiff's conversion multiplies colours by it, our unpacking does not.
  if (limits_.keepAlpha) {
    d.samples = OwnSamples(d.tiff, limits_);
    if (d.samples && !d.samples->HasAlpha()) d.samples.reset();
  }
  if (!d.samples) {
    if (TIFFRGBAImageOK(d.tiff, message) && TIFFRGBAImageBegin(&d.image, d.tiff, 1, message)) {
      d.begun = true;
      if (d.image.width != d.width || d.image.height != d.height) d.Fail();
    } else {
      d.samples = OwnSamples(d.tiff, limits_);
      if (!d.samples) {
        const std::string kind = UnsupportedKind(d.tiff);
        if (!kind.empty()) throw UnsupportedPicture(kind);
        d.Fail(message);
      }
    }
  }
  if (limits_.keepAlpha && d.Alpha()) d.pixelBytes = 4;
  // Rows decoded, as stored or as libtiff converts them, fit the row limit too.
  CheckRowSize(d.width, d.height, limits_,
               static_cast<std::int64_t>(std::min<std::uint64_t>(
                   TIFFScanlineSize64(d.tiff), std::numeric_limits<std::int64_t>::max())));
}

PictureInfo TiffReader::ReadInfo() {
  Open();
  const TiffDecoder& d = *decoder_;
  std::int64_t w = d.width, h = d.height;
  if (OrientedRows::SwapsSides(d.orientation)) std::swap(w, h);
  CheckRowSize(w, h, limits_);
  // The profile libtiff read with the directory, within what the file holds.
  ColourTag colour;
  std::uint32_t iccBytes = 0;
  const void* icc = nullptr;
  if (TIFFGetField(d.tiff, TIFFTAG_ICCPROFILE, &iccBytes, &icc) != 0 && icc != nullptr &&
      iccBytes > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(icc);
    colour.icc = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + iccBytes);
  }
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), d.Alpha() ? 32 : 24,
          std::move(colour)};
}

std::unique_ptr<Bitmap> TiffReader::Decode() {
  TiffDecoder& d = *decoder_;
  std::int64_t w = d.width, h = d.height;
  if (OrientedRows::SwapsSides(d.orientation)) std::swap(w, h);
  auto picture = NewPicture(w, h, limits_, d.pixelBytes == 4);
  const auto width = static_cast<std::int32_t>(d.width);
  const auto height = static_cast<std::int32_t>(d.height);
  const OrientedRows placed(*picture, d.orientation, width, height);
  TiffRows rows(d, limits_);
  rows.Allocate(MaxBuffer(limits_));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) *
                                static_cast<std::size_t>(d.pixelBytes));
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* direct = placed.DirectRow(y);
    if (!rows.Next(direct != nullptr ? direct : row.data())) rows.Fail();
    if (direct == nullptr) placed.PutRow(y, row.data());
  }
  return picture;
}

std::unique_ptr<Bitmap> TiffReader::ReadPicture() {
  Open();
  return Decode();
}

std::unique_ptr<PictureRows> TiffReader::StartRows() {
  Open();
  // A turned or flipped picture needs its last stored row first: held whole.
  if (decoder_->orientation != 1) return HeldRows(Decode());
  return std::make_unique<TiffDecodedRows>(*decoder_, limits_);
}

}  // namespace jx::platform
