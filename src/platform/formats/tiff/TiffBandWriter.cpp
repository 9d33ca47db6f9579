#include "platform/formats/tiff/TiffBandWriter.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include "platform/compress/ParallelDeflate.h"
#include "platform/files/StagedFile.h"
#include "platform/formats/tiff/TiffQuiet.h"
#include "platform/picture/Encoders.h"

namespace jx::platform {

namespace {

// Strips of about this many bytes before compression: large enough to compress well, small
// enough that memory stays near a band.
constexpr std::int64_t kStripBytes = 256 * 1024;

// The level libtiff's deflate codec uses unless told otherwise.
constexpr int kLevel = Z_DEFAULT_COMPRESSION;

// Past this many bytes of pixels the file may pass the 4 GiB a classic TIFF can address.
constexpr std::int64_t kClassicLimit = (std::int64_t{1} << 32) - (std::int64_t{1} << 28);

// The file as libtiff sees it: the staged file's descriptor, read and written at a position
// of its own.
struct Handle {
  StagedFile* file;
  std::int64_t position = 0;
  bool dropped = false;  // the file is given up: nothing more is written to it
};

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
  if (handle->dropped) return -1;
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(handle->file->Descriptor(), static_cast<const char*>(data) + done,
                               static_cast<std::size_t>(size - done), handle->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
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

// The rows of one strip as the caller gave them.
using StripRows = std::vector<std::uint8_t>;

// A row of `width` pixels as the file holds it: red-green-blue(-alpha) from blue-green-red(-alpha),
// each sample less the same sample of the pixel on its left (the horizontal predictor, modulo
// 256), which is what libtiff undoes on reading.
template <std::size_t kChannels>
void PredictRow(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  std::uint8_t left[kChannels] = {};
  for (std::size_t x = 0; x < width; ++x, in += kChannels, out += kChannels) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      const std::uint8_t sample = in[c < 3 ? 2 - c : c];
      out[c] = static_cast<std::uint8_t>(sample - left[c]);
      left[c] = sample;
    }
  }
}

// Frees an unfinished file's TIFF. libtiff's cleanup flushes what it holds and the directory,
// which a file given up must not get.
struct TiffDropper {
  Handle* handle;
  void operator()(TIFF* tiff) const {
    handle->dropped = true;
    TIFFCleanup(tiff);
  }
};

class TiffBandWriter final : public RowEncoder {
 public:
  TiffBandWriter(StagedFile& file, std::int32_t width, std::int32_t height, int bits,
                 const std::vector<RgbQuad>& table, int threads,
                 const std::vector<std::uint8_t>* iccProfile)
      : handle_{&file}, width_(width), height_(height), bits_(bits), tiff_(nullptr, {&handle_}) {
    palette_ = bits == 1 || bits == 4 || bits == 8;
    const bool palette = palette_;
    if (width <= 0 || height <= 0 || threads < 1 || !(palette || bits == 24 || bits == 32) ||
        (palette && table.size() != (std::size_t{1} << bits))) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    const std::int64_t rowBytes = (std::int64_t{width} * bits + 7) / 8;
    const bool big = rowBytes * height > kClassicLimit;
    const auto options = QuietTiffOptions();
    if (!options) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    tiff_.reset(TIFFClientOpenExt("output", big ? "wl8" : "wl", &handle_, ReadProc, WriteProc,
                                  SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                  options.get()));
    if (!tiff_) Fail();
    TIFF* tiff = tiff_.get();
    const auto rowsPerStrip =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(kStripBytes / rowBytes, 1, height));
    // The strips are compressed here, but the tags say how, as libtiff would have written them.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (palette) {
      std::vector<std::uint16_t> red, green, blue;
      for (const RgbQuad& q : table) {
        // 16-bit map entries: 255 becomes 65535.
        red.push_back(static_cast<std::uint16_t>(q.red * 257));
        green.push_back(static_cast<std::uint16_t>(q.green * 257));
        blue.push_back(static_cast<std::uint16_t>(q.blue * 257));
      }
      ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits)) &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1}) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) &&
           TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    } else {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8}) &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(bits / 8)) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           (bits != 32 || TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, extra));
    }
    if (iccProfile != nullptr && !iccProfile->empty()) {
      if (iccProfile->size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        RaiseEncoderFailure(encoder_status::kInvalidParameter);
      }
      ok = ok && TIFFSetField(tiff, TIFFTAG_ICCPROFILE,
                              static_cast<std::uint32_t>(iccProfile->size()), iccProfile->data());
    }
    if (!ok) Fail();
    rowBytes_ = static_cast<std::size_t>(rowBytes);
    rowsPerStrip_ = rowsPerStrip;
    // Each strip is a zlib stream of its own, so a block of ParallelDeflate.
    deflate_ = std::make_unique<ParallelDeflate>(
        kLevel, Z_DEFAULT_STRATEGY, threads,
        [this](const std::uint8_t* data, std::size_t size) { WriteStrip(data, size); });
  }

  TiffBandWriter(const TiffBandWriter&) = delete;
  TiffBandWriter& operator=(const TiffBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    if (!tiff_ || count < 0 || count > height_ - next_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    try {
      for (std::int32_t i = 0; i < count; ++i) {
        if (!pending_) {
          pending_ = std::make_shared<StripRows>();
          pending_->reserve(rowBytes_ * std::min<std::size_t>(rowsPerStrip_, height_ - next_));
        }
        pending_->insert(pending_->end(), rows[i], rows[i] + rowBytes_);
        ++next_;
        if (pending_->size() == rowBytes_ * rowsPerStrip_ || next_ == height_) SendStrip();
      }
    } catch (const std::bad_alloc&) {
      RaiseEncoderFailure(encoder_status::kOutOfMemory);
    }
  }

  void Finish() override {
    if (!tiff_ || next_ != height_) RaiseEncoderFailure(encoder_status::kInvalidParameter);
    try {
      deflate_->Finish();
    } catch (const std::bad_alloc&) {
      RaiseEncoderFailure(encoder_status::kOutOfMemory);
    }
    if (TIFFFlush(tiff_.get()) != 1) Fail();
    TIFFClose(tiff_.release());
  }

 private:
  [[noreturn]] void Fail() {
    RaiseEncoderFailure(handle_.file->WriteError() != 0 ? encoder_status::kWin32Error
                                                        : encoder_status::kGenericError);
  }

  void SendStrip() {
    std::shared_ptr<const StripRows> strip = std::move(pending_);
    deflate_->Add(
        [this, strip](std::vector<std::uint8_t>&, std::vector<std::uint8_t>& data) {
          Prepare(*strip, data);
        },
        next_ == height_ ? ParallelDeflate::Next::kNothing : ParallelDeflate::Next::kStream);
  }

  // Runs on a worker: the strip's bytes as the file holds them. Palette rows are copied as
  // given, without a predictor: indices are not quantities their neighbours predict.
  void Prepare(const StripRows& strip, std::vector<std::uint8_t>& data) const {
    if (palette_) {
      data.assign(strip.begin(), strip.end());
      return;
    }
    data.resize(strip.size());
    const auto width = static_cast<std::size_t>(width_);
    for (std::size_t at = 0; at < strip.size(); at += rowBytes_) {
      if (bits_ == 32) {
        PredictRow<4>(strip.data() + at, width, data.data() + at);
      } else {
        PredictRow<3>(strip.data() + at, width, data.data() + at);
      }
    }
  }

  // Called in strip order on the caller's thread with each strip's whole zlib stream.
  void WriteStrip(const std::uint8_t* data, std::size_t size) {
    // libtiff only reads a raw strip, but takes it without const.
    const auto written = TIFFWriteRawStrip(tiff_.get(), strips_, const_cast<std::uint8_t*>(data),
                                           static_cast<tmsize_t>(size));
    if (written != static_cast<tmsize_t>(size)) Fail();
    ++strips_;
  }

  Handle handle_;
  std::int32_t width_;
  std::int32_t height_;
  int bits_;
  bool palette_ = false;
  std::unique_ptr<TIFF, TiffDropper> tiff_;  // released when the file is complete
  std::size_t rowBytes_ = 0;
  std::uint32_t rowsPerStrip_ = 0;      // but the last strip
  std::shared_ptr<StripRows> pending_;  // the strip being gathered
  std::int32_t next_ = 0;               // rows taken
  std::uint32_t strips_ = 0;            // strips written
  // Last: its destruction joins the workers, which read the members above, and drops the strips
  // not yet written, so that an unfinished file gets nothing more.
  std::unique_ptr<ParallelDeflate> deflate_;
};

}  // namespace

std::unique_ptr<RowEncoder> MakeTiffBandWriter(StagedFile& file, std::int32_t width,
                                               std::int32_t height, int bits,
                                               const std::vector<RgbQuad>& table, int threads,
                                               const std::vector<std::uint8_t>* iccProfile) {
  try {
    return std::make_unique<TiffBandWriter>(file, width, height, bits, table, threads, iccProfile);
  } catch (const std::bad_alloc&) {
    RaiseEncoderFailure(encoder_status::kOutOfMemory);
  }
}

}  // namespace jx::platform
