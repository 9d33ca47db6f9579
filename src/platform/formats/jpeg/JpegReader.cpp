#include "platform/formats/jpeg/JpegReader.h"

#include <jerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/formats/jpeg/JpegClaim.h"
#include "platform/formats/jpeg/JpegSupport.h"
#include "platform/picture/ExifOrientation.h"
#include "platform/rows/OrientedRows.h"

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
  // ICC profiles; a saved marker holds no more than the file does.
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
  return true;
}

// The ICC profile of the APP2 markers saved: each piece starts "ICC_PROFILE\0", its number
// (from 1) and how many pieces there are, and the pieces put together in their numbers' order
// make the profile. Pieces missing, given twice or disagreeing on their count leave it damaged.
ColourTag JpegColourTag(const jpeg_decompress_struct& cinfo) {
  static constexpr std::uint8_t kIccName[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                                'O', 'F', 'I', 'L', 'E', 0};
  constexpr unsigned kIccHead = sizeof kIccName + 2;
  ColourTag tag;
  tag.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  std::array<const jpeg_marker_struct*, 256> pieces{};
  unsigned count = 0;
  bool damaged = false;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length < sizeof kIccName ||
        std::memcmp(m->data, kIccName, sizeof kIccName) != 0) {
      continue;
    }
    if (m->data_length < kIccHead || m->data_length != m->original_length) {
      damaged = true;
      continue;
    }
    const unsigned number = m->data[12], total = m->data[13];
    if (number == 0 || total == 0 || number > total || (count != 0 && total != count) ||
        pieces[number] != nullptr) {
      damaged = true;
      continue;
    }
    count = total;
    pieces[number] = m;
  }
  if (count == 0) {
    tag.damaged = damaged;
    return tag;
  }
  std::size_t size = 0;
  for (unsigned i = 1; i <= count; ++i) {
    if (pieces[i] == nullptr) {
      damaged = true;
    } else {
      size += pieces[i]->data_length - kIccHead;
    }
  }
  if (damaged || size == 0) {
    tag.damaged = true;
    return tag;
  }
  auto icc = std::make_shared<std::vector<std::uint8_t>>();
  icc->reserve(size);
  for (unsigned i = 1; i <= count; ++i) {
    icc->insert(icc->end(), pieces[i]->data + kIccHead, pieces[i]->data + pieces[i]->data_length);
  }
  tag.icc = std::move(icc);
  return tag;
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
  const CmykToBgr* cmykToBgr;  // null: the plain inversion
  JSAMPLE* inks;               // with cmykToBgr: one row of output_width * 4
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

// One CMYK row to blue-green-red, through `convert` when set (given ink amounts in `inks`, a
// row of its own, so `in` and `out` may be the same row) or by the plain inversion.
void ConvertCmykRow(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted,
                    const CmykToBgr* convert, JSAMPLE* inks) {
  if (convert == nullptr) {
    CmykRowToBgr(in, out, width, inverted);
    return;
  }
  const std::size_t n = std::size_t{width} * 4;
  if (inverted) {
    for (std::size_t i = 0; i < n; ++i) inks[i] = static_cast<JSAMPLE>(255 - in[i]);
  } else {
    std::memcpy(inks, in, n);
  }
  (*convert)(inks, out, static_cast<std::int32_t>(width));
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
        ConvertCmykRow(rowPointers[i], rowPointers[i], cinfo->output_width, t->invertedCmyk,
                       t->cmykToBgr, t->inks);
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

JpegReader::JpegReader(ByteSource& source, const PictureReading& limits)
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
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 24, JpegColourTag(cinfo)};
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
  const CmykToBgr* convert = cmyk && limits_.cmykToBgr ? &limits_.cmykToBgr : nullptr;
  std::vector<JSAMPLE> inks(convert != nullptr ? std::size_t{cinfo.output_width} * 4 : 0);
  RowTarget target{.rows = &rows,
                   .scratch = nullptr,
                   .direct = !cmyk && rows.DirectRow(0) != nullptr,
                   .cmyk = cmyk,
                   .invertedCmyk = cinfo.saw_Adobe_marker != 0,
                   .cmykToBgr = convert,
                   .inks = inks.data()};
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
class JpegDecodedRows final : public CountedRows {
 public:
  JpegDecodedRows(JpegDecoder* d, bool cmyk, const CmykToBgr* convert)
      : CountedRows(static_cast<std::int32_t>(d->cinfo.output_width),
                    static_cast<std::int32_t>(d->cinfo.output_height)),
        d_(d),
        cmyk_(cmyk),
        inverted_(d->cinfo.saw_Adobe_marker != 0),
        convert_(cmyk && convert != nullptr && *convert ? convert : nullptr) {
    if (cmyk_) scratch_.resize(std::size_t{kMaxRowsPerCall} * d->cinfo.output_width * 4);
    if (convert_ != nullptr) inks_.resize(std::size_t{d->cinfo.output_width} * 4);
  }

  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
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
        ConvertCmykRow(scratchRows[i], rows[done + i], d_->cinfo.output_width, inverted_, convert_,
                       inks_.data());
      }
      done += n;
    }
  }

 private:
  JpegDecoder* d_;
  bool cmyk_;
  bool inverted_;
  const CmykToBgr* convert_;  // null: the plain inversion
  std::vector<JSAMPLE> scratch_;
  std::vector<JSAMPLE> inks_;  // a row of ink amounts for convert_
};

}  // namespace

std::unique_ptr<PictureRows> JpegReader::StartRows() {
  ReadHeader();
  if (orientation_ != 1) return HeldRows(DecodeWhole());
  const auto& cinfo = decoder_->cinfo;
  // The widest row held is a CMYK scratch row.
  CheckRowSize(cinfo.image_width, cinfo.image_height, limits_, std::int64_t{cinfo.image_width} * 4);
  const bool cmyk = Start();
  return std::make_unique<JpegDecodedRows>(decoder_.get(), cmyk, &limits_.cmykToBgr);
}

}  // namespace jx::platform
