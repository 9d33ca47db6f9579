#include "platform/picture/JpegReader.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/picture/ClaimedSize.h"
#include "platform/picture/ExifOrientation.h"
#include "platform/picture/JpegSupport.h"
#include "platform/picture/OrientedRows.h"

namespace jx::platform {

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
// Progressive files can hold any number of scans; past this many they only serve to stall.
constexpr int kMaxScans = 1000;
constexpr int kMaxRowsPerCall = 16;

struct JpegSource {
  jpeg_source_mgr pub;
  ByteSource* bytes;
  JOCTET* buffer;
};

}  // namespace

// Everything libjpeg touches, in one block that the C-style functions below work on.
struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  JpegSource source;
  jpeg_progress_mgr progress;
  bool created;
  std::vector<JOCTET> inputBuffer;

  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

namespace {

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  std::size_t n = src->bytes->Read(src->buffer, kInputBufferSize);
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);  // jumps out: the data ended before the picture did
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
    return;
  }
  const std::uint64_t target = src->bytes->Position() + (n - src->pub.bytes_in_buffer);
  if (!src->bytes->Seek(target)) src->bytes->Seek(src->bytes->Size());
  src->pub.bytes_in_buffer = 0;
}

void TermSource(j_decompress_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxScans) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
  }
}

// The functions that call into libjpeg. Each sets the jump target in a frame that holds no C++
// object with a destructor, and answers false when libjpeg failed.
bool CreateSafe(JpegDecoder* d, long maxMemory) {
  InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&d->cinfo), &d->error, true);
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->cinfo.mem->max_memory_to_use = maxMemory;
  d->cinfo.src = &d->source.pub;
  d->progress.progress_monitor = ProgressMonitor;
  d->cinfo.progress = &d->progress;
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
  return true;
}

bool ReadHeaderSafe(JpegDecoder* d) {
  if (setjmp(d->error.jump)) return false;
  jpeg_read_header(&d->cinfo, TRUE);
  return true;
}

bool StartSafe(JpegDecoder* d) {
  if (setjmp(d->error.jump)) return false;
  jpeg_start_decompress(&d->cinfo);
  return true;
}

// Where decoded rows go: straight into the picture when it stands as stored and the decoder
// gives blue-green-red, else through a few scratch rows converted and placed one by one.
struct RowTarget {
  const OrientedRows* rows;
  JSAMPLE* scratch;  // kMaxRowsPerCall rows of output_width * output_components
  bool direct;
  bool cmyk;
  bool invertedCmyk;
};

inline std::uint8_t Div255(unsigned x) {
  x += 128;
  return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

void CmykRowToBgr(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Inverted samples hold 255 - ink, so each is already the colour's share of light.
    out[0] = Div255(y * k);
    out[1] = Div255(m * k);
    out[2] = Div255(c * k);
  }
}

bool ReadRowsSafe(JpegDecoder* d, const RowTarget* t) {
  if (setjmp(d->error.jump)) return false;
  j_decompress_ptr cinfo = &d->cinfo;
  const std::size_t rowBytes = std::size_t{cinfo->output_width} * cinfo->output_components;
  JSAMPROW rowPointers[kMaxRowsPerCall];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kMaxRowsPerCall, cinfo->output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) {
      rowPointers[i] = t->direct ? t->rows->DirectRow(static_cast<std::int32_t>(first + i))
                                 : t->scratch + i * rowBytes;
    }
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rowPointers, count);
    if (got == 0) return false;
    if (t->direct) continue;
    for (JDIMENSION i = 0; i < got; ++i) {
      const auto y = static_cast<std::int32_t>(first + i);
      if (t->cmyk) {
        // Converted in place: three bytes out for every four in, left to right.
        CmykRowToBgr(rowPointers[i], rowPointers[i], cinfo->output_width, t->invertedCmyk);
      }
      t->rows->PutRow(y, rowPointers[i]);
    }
  }
  return true;
}

// Exactly `count` rows into `rows`.
bool ReadScanlinesSafe(JpegDecoder* d, JSAMPARRAY rows, JDIMENSION count) {
  if (setjmp(d->error.jump)) return false;
  JDIMENSION done = 0;
  while (done < count) {
    const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows + done, count - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

JpegReader::JpegReader(ByteSource& source, const ReadLimits& limits)
    : source_(source), limits_(limits), fileBytes_(BytesAhead(source)) {
  decoder_ = std::make_unique<JpegDecoder>();
  JpegDecoder* d = decoder_.get();
  d->inputBuffer.resize(kInputBufferSize);
  d->source.bytes = &source_;
  d->source.buffer = d->inputBuffer.data();
  d->source.pub.init_source = InitSource;
  d->source.pub.fill_input_buffer = FillInputBuffer;
  d->source.pub.skip_input_data = SkipInputData;
  d->source.pub.resync_to_restart = jpeg_resync_to_restart;
  d->source.pub.term_source = TermSource;
  // The decoder's own buffers (whole-picture coefficients of progressive files) stay within a
  // few times the picture's pixels.
  const std::int64_t maxMemory = std::min<std::int64_t>(limits_.maxPixelBytes * 3 + (16 << 20),
                                                        std::numeric_limits<long>::max());
  if (!CreateSafe(d, static_cast<long>(maxMemory))) FailInvalidPicture();
}

JpegReader::~JpegReader() = default;

void JpegReader::ReadHeader() {
  JpegDecoder* d = decoder_.get();
  if (!ReadHeaderSafe(d)) FailInvalidPicture();
  CheckJpegClaim(d->cinfo, fileBytes_);
  orientation_ = 1;
  for (jpeg_saved_marker_ptr m = d->cinfo.marker_list; m != nullptr; m = m->next) {
    // The first APP1 that holds Exif; XMP packets share the marker.
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      orientation_ = ExifOrientation(m->data, m->data_length);
      break;
    }
  }
}

PictureInfo JpegReader::ReadInfo() {
  ReadHeader();
  const auto& cinfo = decoder_->cinfo;
  std::int64_t w = cinfo.image_width, h = cinfo.image_height;
  if (OrientedRows::SwapsSides(orientation_)) std::swap(w, h);
  CheckRowSize(w, h, limits_);
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 24};
}

bool JpegReader::Start(int denominator) {
  JpegDecoder* d = decoder_.get();
  auto& cinfo = d->cinfo;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denominator);
  if (!StartSafe(d)) {
    // Multi-scan files keep every coefficient of the picture; past the memory cap they are
    // refused for their size.
    if (d->error.pub.msg_code == JERR_NO_BACKING_STORE) FailPictureTooLarge();
    FailInvalidPicture();
  }
  const auto reduced = [&](JDIMENSION side) {
    return static_cast<JDIMENSION>((side + static_cast<JDIMENSION>(denominator) - 1) /
                                   static_cast<JDIMENSION>(denominator));
  };
  if (cinfo.output_width != reduced(cinfo.image_width) ||
      cinfo.output_height != reduced(cinfo.image_height) ||
      cinfo.output_components != (cmyk ? 4 : 3)) {
    FailInvalidPicture();
  }
  return cmyk;
}

std::unique_ptr<Bitmap> JpegReader::ReadPicture() {
  ReadHeader();
  return DecodeWhole();
}

std::unique_ptr<Bitmap> JpegReader::DecodeWhole(int denominator) {
  JpegDecoder* d = decoder_.get();
  auto& cinfo = d->cinfo;
  if (denominator == 1) {
    // Before the decoder allocates anything of the picture's size.
    std::int64_t w = cinfo.image_width, h = cinfo.image_height;
    if (OrientedRows::SwapsSides(orientation_)) std::swap(w, h);
    CheckPictureSize(w, h, limits_);
  }
  const bool cmyk = Start(denominator);
  std::int64_t w = cinfo.output_width, h = cinfo.output_height;
  if (OrientedRows::SwapsSides(orientation_)) std::swap(w, h);
  auto picture = NewPicture(w, h, limits_);
  OrientedRows rows(*picture, orientation_, static_cast<std::int32_t>(cinfo.output_width),
                    static_cast<std::int32_t>(cinfo.output_height));
  RowTarget target{&rows, nullptr, !cmyk && rows.DirectRow(0) != nullptr, cmyk,
                   cinfo.saw_Adobe_marker != 0};
  std::vector<JSAMPLE> scratch;
  if (!target.direct) {
    scratch.resize(std::size_t{kMaxRowsPerCall} * cinfo.output_width * cinfo.output_components);
    target.scratch = scratch.data();
  }
  if (!ReadRowsSafe(d, &target)) FailInvalidPicture();
  return picture;
}

std::unique_ptr<Bitmap> JpegReader::ReadReduced(int denominator) {
  if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
    FailInvalidPicture();
  }
  ReadHeader();
  return DecodeWhole(denominator);
}

namespace {

// Upright rows straight from the decoder: blue-green-red into the caller's rows, CMYK through
// a few scratch rows converted one by one.
class JpegRowDecoder final : public RowDecoder {
 public:
  JpegRowDecoder(JpegDecoder* d, bool cmyk)
      : RowDecoder(static_cast<std::int32_t>(d->cinfo.output_width),
                   static_cast<std::int32_t>(d->cinfo.output_height)),
        d_(d),
        cmyk_(cmyk),
        inverted_(d->cinfo.saw_Adobe_marker != 0) {
    if (cmyk_) scratch_.resize(std::size_t{kMaxRowsPerCall} * d->cinfo.output_width * 4);
  }

  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    if (!cmyk_) {
      if (!ReadScanlinesSafe(d_, const_cast<JSAMPARRAY>(rows), static_cast<JDIMENSION>(count))) {
        FailInvalidPicture();
      }
      return;
    }
    const std::size_t rowBytes = std::size_t{d_->cinfo.output_width} * 4;
    JSAMPROW scratchRows[kMaxRowsPerCall];
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t n = std::min(kMaxRowsPerCall, count - done);
      for (std::int32_t i = 0; i < n; ++i) scratchRows[i] = scratch_.data() + i * rowBytes;
      if (!ReadScanlinesSafe(d_, scratchRows, static_cast<JDIMENSION>(n))) FailInvalidPicture();
      for (std::int32_t i = 0; i < n; ++i) {
        CmykRowToBgr(scratchRows[i], rows[done + i], d_->cinfo.output_width, inverted_);
      }
      done += n;
    }
  }

 private:
  JpegDecoder* d_;
  bool cmyk_;
  bool inverted_;
  std::vector<JSAMPLE> scratch_;
};

}  // namespace

std::unique_ptr<RowDecoder> JpegReader::StartRows() {
  ReadHeader();
  if (orientation_ != 1) return HoldRows(DecodeWhole());
  const auto& cinfo = decoder_->cinfo;
  // The widest row held is a CMYK scratch row.
  CheckRowSize(cinfo.image_width, cinfo.image_height, limits_, std::int64_t{cinfo.image_width} * 4);
  const bool cmyk = Start();
  return std::make_unique<JpegRowDecoder>(decoder_.get(), cmyk);
}

}  // namespace jx::platform
