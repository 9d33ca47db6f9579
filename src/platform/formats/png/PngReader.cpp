#include "platform/formats/png/PngReader.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/formats/png/PngClaim.h"

namespace jx::platform {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What libpng said of the damage, kept in the decoder for the error report.
struct PngMessage {
  char text[160] = {};
};

// libpng reports fatal errors through a callback that must not return; it jumps back to the
// setjmp of the C-style functions below, in whose frames no C++ object with a destructor
// lives. Warnings (unknown profiles and the like) cost no pixel and are dropped.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  if (auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png))) {
    std::snprintf(kept->text, sizeof kept->text, "%s", message != nullptr ? message : "");
  }
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t length) {
  auto* bytes = static_cast<ByteSource*>(png_get_io_ptr(png));
  if (bytes->Read(data, length) != length) png_error(png, "the file ends early");
}

// A profile of more bytes than this is no colour space any picture means.
constexpr std::uint64_t kMaxProfileBytes = 64 << 20;

// The profile of an iCCP chunk of `length` bytes whose data `source` is at: a name of 1 to 79
// bytes and its terminating zero, the compression method (0, deflate) and the zlib stream of
// the profile. Null when the chunk is damaged or the stream does not inflate whole. The
// profile may take at most what deflate can make of the chunk's bytes.
std::shared_ptr<const std::vector<std::uint8_t>> ReadPngProfile(ByteSource& source,
                                                                std::uint32_t length) {
  const std::uint64_t start = source.Position();
  if (start > source.Size() || length > source.Size() - start) return nullptr;
  std::vector<std::uint8_t> data(length);
  if (source.Read(data.data(), data.size()) != data.size()) return nullptr;
  const auto zero = std::find(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 80),
                              std::uint8_t{0});
  if (zero == data.begin() || zero == data.end() || data.end() - zero < 2 || zero[1] != 0) {
    return nullptr;
  }
  const std::uint8_t* in = &zero[2];
  const auto inBytes = static_cast<std::size_t>(data.end() - (zero + 2));
  // Deflate makes at most 1032 bytes of one.
  const std::uint64_t most = std::min<std::uint64_t>(kMaxProfileBytes, inBytes * 1032ull + 1024);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return nullptr;
  auto profile = std::make_shared<std::vector<std::uint8_t>>();
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(inBytes);
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t done = profile->size();
    if (done >= most) break;
    const std::size_t step = static_cast<std::size_t>(
        std::min<std::uint64_t>(most - done, std::max<std::size_t>(done, 64 * 1024)));
    profile->resize(done + step);
    z.next_out = profile->data() + done;
    z.avail_out = static_cast<uInt>(step);
    status = inflate(&z, Z_NO_FLUSH);
    profile->resize(done + (step - z.avail_out));
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END || profile->empty()) return nullptr;
  profile->shrink_to_fit();
  return profile;
}

}  // namespace

struct PngDecoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;       // 3 (blue, green, red) or 4 (with alpha)
  PictureReading limits;  // what alpha is composited over, or whether it is kept
  PngMessage message;     // libpng's words for the damage
  PngDecoder() = default;
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;
  ~PngDecoder() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

namespace {

// Where decoded rows go; rows come pass by pass for interlaced files, each pass a sparse grid
// of the picture that is placed directly, so no second copy of the picture is held.
struct PngRowTarget {
  Bitmap* picture;
  png_bytep row;  // one decoded row: width * channels bytes
  int channels;
  int outBytes;  // of a pixel of `picture`
};

bool ReadHeaderSafe(PngDecoder* d) {
  if (setjmp(png_jmpbuf(d->png))) return false;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Fuzzed inputs would rarely get past the checksums; let them reach the decoder.
  png_set_crc_action(d->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(d->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#else
  // A damaged chunk is damaged data, ancillary or not.
  png_set_crc_action(d->png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
#endif
  png_set_user_limits(d->png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(d->png, d->info);
  d->width = png_get_image_width(d->png, d->info);
  d->height = png_get_image_height(d->png, d->info);
  return true;
}

bool SetTransformsSafe(PngDecoder* d, size_t* rowBytes) {
  if (setjmp(png_jmpbuf(d->png))) return false;
  png_set_expand(d->png);  // palette to colour, small greys to 8 bits, tRNS to alpha
  png_set_scale_16(d->png);
  png_set_gray_to_rgb(d->png);
  png_set_bgr(d->png);
  png_read_update_info(d->png, d->info);
  d->channels = png_get_channels(d->png, d->info);
  *rowBytes = png_get_rowbytes(d->png, d->info);
  return true;
}

// `count` decoded pixels to every `xStep`th pixel of `out`, alpha over the background or kept
// (`outBytes` 4).
void PlaceRow(const png_byte* in, int channels, std::uint8_t* out, std::uint32_t xStep,
              std::uint32_t count, const PictureReading& limits, int outBytes) {
  const std::size_t step = static_cast<std::size_t>(outBytes) * xStep;
  if (channels == outBytes && xStep == 1) {
    std::memcpy(out, in, static_cast<std::size_t>(outBytes) * count);
    return;
  }
  if (channels == 3) {
    for (std::uint32_t i = 0; i < count; ++i, in += 3, out += step) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i, in += 4, out += step) {
    PutPixel(out, in[0], in[1], in[2], in[3], limits);
  }
}

bool ReadRowsSafe(PngDecoder* d, const PngRowTarget* t) {
  if (setjmp(png_jmpbuf(d->png))) return false;
  const png_uint_32 width = d->width;
  const png_uint_32 height = d->height;
  if (png_get_interlace_type(d->png, d->info) == PNG_INTERLACE_NONE) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(d->png, t->row, nullptr);
      PlaceRow(t->row, t->channels, t->picture->TopRow(static_cast<std::int32_t>(y)), 1, width,
               d->limits, t->outBytes);
    }
    return true;
  }
  // Adam7: libpng hands out each pass's rows at the pass's own width and skips empty passes.
  for (int pass = 0; pass < 7; ++pass) {
    const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
    const png_uint_32 cols = PNG_PASS_COLS(width, pass);
    if (rows == 0 || cols == 0) continue;
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(d->png, t->row, nullptr);
      const png_uint_32 y = PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
      PlaceRow(t->row, t->channels,
               t->picture->TopRow(static_cast<std::int32_t>(y)) +
                   static_cast<std::size_t>(t->outBytes) * PNG_PASS_START_COL(pass),
               1u << PNG_PASS_COL_SHIFT(pass), cols, d->limits, t->outBytes);
    }
  }
  return true;
}

// The next `count` rows of a non-interlaced picture: blue-green-red ones straight into the
// caller's rows, ones with alpha through `scratch`.
bool ReadNextRowsSafe(PngDecoder* d, std::uint8_t* const* rows, std::int32_t count,
                      png_bytep scratch) {
  if (setjmp(png_jmpbuf(d->png))) return false;
  const bool direct = d->channels == 3 || d->limits.keepAlpha;
  for (std::int32_t i = 0; i < count; ++i) {
    if (direct) {
      png_read_row(d->png, rows[i], nullptr);
    } else {
      png_read_row(d->png, scratch, nullptr);
      PlaceRow(scratch, d->channels, rows[i], 1, d->width, d->limits, 3);
    }
  }
  return true;
}

// The widest row libpng holds: 16-bit samples expanded to four channels before scaling.
std::int64_t DecoderRowBytes(std::int64_t width, int bitDepth) {
  return width * (bitDepth == 16 ? 8 : 4);
}

class PngDecodedRows final : public CountedRows {
 public:
  explicit PngDecodedRows(std::unique_ptr<PngDecoder> d)
      : CountedRows(static_cast<std::int32_t>(d->width), static_cast<std::int32_t>(d->height),
                    d->limits.keepAlpha ? d->channels : 3),
        d_(std::move(d)) {
    if (d_->channels == 4 && !d_->limits.keepAlpha) scratch_.resize(std::size_t{d_->width} * 4);
  }
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    if (!ReadNextRowsSafe(d_.get(), rows, count, scratch_.data()))
      FailInvalidPicture(d_->message.text);
  }

 private:
  std::unique_ptr<PngDecoder> d_;
  std::vector<png_byte> scratch_;
};

}  // namespace

PngReader::PngReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits) {}

PngReader::~PngReader() = default;

// The header alone: the size from IHDR, and whether transparency comes with the picture
// (an alpha channel, or a tRNS chunk before the pixel data; other chunks are skipped unread).
PictureInfo PngReader::ReadInfo() {
  const std::uint64_t fileBytes = BytesAhead(source_);
  std::uint8_t head[8 + 8 + 13];
  if (source_.Read(head, sizeof head) != sizeof head) FailInvalidPicture();
  if (BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) FailInvalidPicture();
  const std::uint32_t width = BigEndian32(head + 16);
  const std::uint32_t height = BigEndian32(head + 20);
  const std::uint8_t colourType = head[25];
  if (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 4 && colourType != 6) {
    FailInvalidPicture();
  }
  CheckRowSize(width, height, limits_, DecoderRowBytes(width, head[24]));
  CheckPngClaim(width, height, head[24], colourType, head[28], fileBytes);
  bool alpha = (colourType & 4) != 0;
  if (!source_.Seek(source_.Position() + 4)) FailInvalidPicture();  // IHDR's CRC
  // The chunks before the pixel data, for transparency and colours. Once transparency is known,
  // a walk that goes astray only ends the search for colours (decoding judges the file).
  ColourTag colour;
  bool sawProfile = false;
  for (;;) {
    std::uint8_t chunk[8];
    if (source_.Read(chunk, sizeof chunk) != sizeof chunk) {
      if (alpha) break;
      FailInvalidPicture();
    }
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0) break;
    const std::uint32_t length = BigEndian32(chunk);
    const std::uint64_t next = source_.Position() + std::uint64_t{length} + 4;
    if (std::memcmp(chunk + 4, "tRNS", 4) == 0) alpha = true;
    if (std::memcmp(chunk + 4, "sRGB", 4) == 0) colour.srgbChunk = true;
    if (std::memcmp(chunk + 4, "iCCP", 4) == 0) {
      // One profile; a second contradicts the first.
      if (sawProfile) {
        colour.icc.reset();
        colour.damaged = true;
      } else {
        colour.icc = ReadPngProfile(source_, length);
        colour.damaged = colour.icc == nullptr;
      }
      sawProfile = true;
    }
    if (!source_.Seek(next)) {
      if (alpha) break;
      FailInvalidPicture();
    }
  }
  return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), alpha ? 32 : 24,
          std::move(colour)};
}

// A decoder past the header with the transforms set; `whole` checks the size against the
// limit for a picture held whole, else against the row bounds.
std::unique_ptr<PngDecoder> PngReader::Open(bool whole) {
  const std::uint64_t fileBytes = BytesAhead(source_);
  auto d = std::make_unique<PngDecoder>();
  d->limits = limits_;
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d->message, PngError, PngWarning);
  if (d->png == nullptr) FailInvalidPicture();
  d->info = png_create_info_struct(d->png);
  if (d->info == nullptr) FailInvalidPicture();
  png_set_read_fn(d->png, &source_, PngRead);
  if (!ReadHeaderSafe(d.get())) FailInvalidPicture(d->message.text);
  if (whole) {
    CheckPictureSize(d->width, d->height, limits_);
  } else {
    CheckRowSize(d->width, d->height, limits_,
                 DecoderRowBytes(d->width, png_get_bit_depth(d->png, d->info)));
  }
  CheckPngClaim(d->width, d->height, png_get_bit_depth(d->png, d->info),
                png_get_color_type(d->png, d->info), png_get_interlace_type(d->png, d->info),
                fileBytes);
  size_t rowBytes = 0;
  if (!SetTransformsSafe(d.get(), &rowBytes)) FailInvalidPicture(d->message.text);
  if ((d->channels != 3 && d->channels != 4) ||
      rowBytes != std::size_t{d->width} * static_cast<std::size_t>(d->channels)) {
    FailInvalidPicture();
  }
  return d;
}

std::unique_ptr<Bitmap> PngReader::ReadPicture() {
  return Decode(Open(true));
}

std::unique_ptr<Bitmap> PngReader::Decode(std::unique_ptr<PngDecoder> d) {
  auto picture = NewPicture(d->width, d->height, limits_, d->channels == 4);
  std::vector<png_byte> row(std::size_t{d->width} * static_cast<std::size_t>(d->channels));
  const PngRowTarget target{picture.get(), row.data(), d->channels, picture->BitCount() / 8};
  if (!ReadRowsSafe(d.get(), &target)) FailInvalidPicture(d->message.text);
  return picture;
}

std::unique_ptr<PictureRows> PngReader::StartRows() {
  auto d = Open(false);
  if (png_get_interlace_type(d->png, d->info) != PNG_INTERLACE_NONE) {
    // The last pass completes the first row: interlaced pictures are held whole.
    CheckPictureSize(d->width, d->height, limits_);
    return HeldRows(Decode(std::move(d)));
  }
  return std::make_unique<PngDecodedRows>(std::move(d));
}

}  // namespace jx::platform
