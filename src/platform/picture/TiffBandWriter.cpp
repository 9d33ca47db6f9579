/*
 * Writes a TIFF through libtiff, whose input and output go to a staged file's descriptor. The
 * constructor opens the handle and sets the tags, Write puts each row into the file's sample order
 * and hands it on as a scanline, and Finish flushes and closes. The callbacks share a Handle that
 * keeps the position; a failed write is noted on the staged file, where Fail looks to choose the
 * status it raises. Exactly as many rows as the height must arrive, top-down, before Finish.
 */
#include "platform/picture/TiffBandWriter.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/files/StagedFile.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/TiffQuiet.h"

namespace jx::platform {

namespace {

// Strips of about this many bytes before compression: large enough to compress well, small
// enough that memory stays near a band.
constexpr std::int64_t kStripBytes = 256 * 1024;

// Past this many bytes of pixels the file may pass the 4 GiB a classic TIFF can address.
constexpr std::int64_t kClassicLimit = (std::int64_t{1} << 32) - (std::int64_t{1} << 28);

// The file as libtiff sees it: the staged file's descriptor, read and written at a position
// of its own.
struct Handle {
  StagedFile* file;
  std::int64_t position = 0;
};

// Loops because pread may return less than asked. End of file or an error ends the loop, and the
// caller sees a count below size.
tmsize_t ReadProc(thandle_t h, void* data, tmsize_t size) {
  auto* handle = static_cast<Handle*>(h);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(handle->file->Descriptor(), static_cast<char*>(data) + done,
                              static_cast<std::size_t>(size - done), handle->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n, handle->position += n;
  }
  return done;
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t size) {
  auto* handle = static_cast<Handle*>(h);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(handle->file->Descriptor(), static_cast<const char*>(data) + done,
                               static_cast<std::size_t>(size - done), handle->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is noted as a full disk. Fail finds the note
      // once libtiff reports the failed call.
      handle->file->NoteWriteError(n < 0 ? errno : ENOSPC);
      return -1;
    }
    done += n, handle->position += n;
  }
  return done;
}

toff_t SizeProc(thandle_t h) {
  struct stat st {};
  if (::fstat(static_cast<Handle*>(h)->file->Descriptor(), &st) != 0) return 0;
  return static_cast<toff_t>(st.st_size);
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* handle = static_cast<Handle*>(h);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = handle->position;
  if (whence == SEEK_END) base = static_cast<std::int64_t>(SizeProc(h));
  // toff_t is unsigned, so a step back arrives wrapped and the cast makes it negative again: from
  // position 100, an offset of 2^64 - 8 gives 92. A target past the end is accepted, and a later
  // write there extends the file.
  const std::int64_t target = base + static_cast<std::int64_t>(offset);
  if (target < 0) return static_cast<toff_t>(-1);
  handle->position = target;
  return static_cast<toff_t>(target);
}

int CloseProc(thandle_t) {
  return 0;
}  // the staged file keeps its descriptor
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

class TiffBandWriter final : public RowEncoder {
 public:
  TiffBandWriter(StagedFile& file, std::int32_t width, std::int32_t height, int bits,
                 const std::vector<RgbQuad>& table, const std::vector<std::uint8_t>* iccProfile)
      : handle_{&file}, width_(width), height_(height), bits_(bits) {
    palette_ = bits == 1 || bits == 4 || bits == 8;
    const bool palette = palette_;
    if (width <= 0 || height <= 0 || !(palette || bits == 24 || bits == 32) ||
        (palette && table.size() != (std::size_t{1} << bits))) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    // Rounded up to whole bytes: 10 pixels at 1 bit take 2 bytes, 5 pixels at 24 bits take 15.
    const std::int64_t rowBytes = (std::int64_t{width} * bits + 7) / 8;
    const bool big = rowBytes * height > kClassicLimit;
    const auto options = QuietTiffOptions();
    if (!options) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    tiff_ = TIFFClientOpenExt("output", big ? "wl8" : "wl", &handle_, ReadProc, WriteProc, SeekProc,
                              CloseProc, SizeProc, MapProc, UnmapProc, options.get());
    if (tiff_ == nullptr) Fail();
    // A row of 1000 pixels at 24 bits takes 3000 bytes, so a strip holds 87 rows. A row longer
    // than kStripBytes divides to 0 and is raised to 1; a low picture becomes one strip of its
    // full height.
    const auto rowsPerStrip =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(kStripBytes / rowBytes, 1, height));
    bool ok = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (palette) {
      std::vector<std::uint16_t> red, green, blue;
      for (const RgbQuad& q : table) {
        // 16-bit map entries: 255 becomes 65535.
        red.push_back(static_cast<std::uint16_t>(q.red * 257));
        green.push_back(static_cast<std::uint16_t>(q.green * 257));
        blue.push_back(static_cast<std::uint16_t>(q.blue * 257));
      }
      // The depth must be set before the colour map, because libtiff takes 2^bits entries from
      // each array. It copies them, so the local vectors may go.
      ok = ok && TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits)) &&
           TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1}) &&
           TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) &&
           TIFFSetField(tiff_, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    } else {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      // The predictor tag belongs to the deflate codec, so libtiff knows it only after the
      // compression has been set above.
      ok = ok && TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8}) &&
           TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(bits / 8)) &&
           TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           (bits != 32 || TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, extra));
    }
    if (iccProfile != nullptr && !iccProfile->empty()) {
      if (iccProfile->size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        RaiseEncoderFailure(encoder_status::kInvalidParameter);
      }
      ok = ok && TIFFSetField(tiff_, TIFFTAG_ICCPROFILE,
                              static_cast<std::uint32_t>(iccProfile->size()), iccProfile->data());
    }
    row_.resize(static_cast<std::size_t>(rowBytes));
    if (!ok) Fail();
  }

  ~TiffBandWriter() override {
    // An unfinished file is discarded by its owner: nothing more is written to it.
    if (tiff_ != nullptr) TIFFCleanup(tiff_);
  }
  // libtiff holds the address of handle_, so the object must stay where it was built.
  TiffBandWriter(const TiffBandWriter&) = delete;
  TiffBandWriter& operator=(const TiffBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    // A batch that would pass the height is refused before any of its rows is written: with 8 of
    // 10 rows done, a count of 3 raises.
    if (tiff_ == nullptr || count > height_ - next_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    const int channels = bits_ / 8;
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      // libtiff may change the row it is given (its predictor works in place): a copy.
      const std::uint8_t* in = rows[i];
      if (palette_) {
        // Packed rows go over unchanged. Only the bytes the pixels need are taken, so padding at
        // the end of a bitmap row is left out.
        std::copy_n(in, row_.size(), row_.data());
      } else {
        // Blue-green-red(-alpha) to red-green-blue(-alpha).
        std::uint8_t* out = row_.data();
        for (std::int32_t x = 0; x < width_; ++x, in += channels, out += channels) {
          out[0] = in[2], out[1] = in[1], out[2] = in[0];
          if (channels == 4) out[3] = in[3];
        }
      }
      if (TIFFWriteScanline(tiff_, row_.data(), static_cast<std::uint32_t>(next_), 0) != 1) {
        Fail();
      }
    }
  }

  // TIFFClose returns nothing, so the flush before it is the call whose failure can be raised.
  // tiff_ is cleared before closing so that the destructor does not free the handle again and a
  // later Write or Finish raises.
  void Finish() override {
    if (tiff_ == nullptr || next_ != height_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    if (TIFFFlush(tiff_) != 1) Fail();
    TIFF* done = tiff_;
    tiff_ = nullptr;
    TIFFClose(done);
    row_ = {};
  }

 private:
  [[noreturn]] void Fail() {
    RaiseEncoderFailure(handle_.file->WriteError() != 0 ? encoder_status::kWin32Error
                                                        : encoder_status::kGenericError);
  }

  Handle handle_;
  std::int32_t width_;
  std::int32_t height_;
  int bits_;
  bool palette_ = false;
  TIFF* tiff_ = nullptr;
  std::vector<std::uint8_t> row_;  // the row as the file holds it
  std::int32_t next_ = 0;          // rows written
};

}  // namespace

// Only a pointer to file is kept, so it must outlive the writer; table and iccProfile are used
// during construction alone.
std::unique_ptr<RowEncoder> MakeTiffBandWriter(StagedFile& file, std::int32_t width,
                                               std::int32_t height, int bits,
                                               const std::vector<RgbQuad>& table,
                                               const std::vector<std::uint8_t>* iccProfile) {
  return std::make_unique<TiffBandWriter>(file, width, height, bits, table, iccProfile);
}

}  // namespace jx::platform
