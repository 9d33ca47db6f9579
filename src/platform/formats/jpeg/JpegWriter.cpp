#include <jerror.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/MappedBytes.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/jpeg/JpegBandWriter.h"
#include "platform/formats/jpeg/JpegSupport.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

// A libjpeg destination that appends to a vector.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
  std::size_t used;  // bytes of *out holding data
};

struct JpegEncoder {
  jpeg_compress_struct cinfo;
  JpegErrorManager error;
  bool created;
  VectorDestination memory;  // when encoding into memory
  ~JpegEncoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

namespace {

constexpr std::size_t kDestinationChunk = 64 * 1024;

// Grows the vector for more output; out of memory ends the encoding as libjpeg's own would.
bool GrowSafe(VectorDestination* d, std::size_t size) {
  try {
    d->out->resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void PointAtSpace(VectorDestination* d) {
  d->pub.next_output_byte = d->out->data() + d->used;
  d->pub.free_in_buffer = d->out->size() - d->used;
}

void InitVector(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  d->used = 0;
  if (d->out->size() < kDestinationChunk && !GrowSafe(d, kDestinationChunk)) {
    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }
  PointAtSpace(d);
}

boolean EmptyVector(j_compress_ptr cinfo) {
  // libjpeg asks only when the buffer is full.
  auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  d->used = d->out->size();
  if (!GrowSafe(d, 2 * d->out->size())) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  PointAtSpace(d);
  return TRUE;
}

void TermVector(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  d->used = d->out->size() - d->pub.free_in_buffer;
}

// The picture's settings, the same for the one segment and for every strip.
struct JpegSettings {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int quality = 0;
  JpegSampling sampling = JpegSampling::k420;
};

// The MCU's size in pixels.
struct McuSize {
  std::int32_t width;
  std::int32_t height;
};

McuSize McuOf(JpegSampling sampling) {
  switch (sampling) {
    case JpegSampling::k420:
      return {16, 16};
    case JpegSampling::k422:
      return {16, 8};
    case JpegSampling::k444:
    case JpegSampling::kGrey:
      break;
  }
  return {8, 8};
}

void Configure(j_compress_ptr cinfo, const JpegSettings& s, std::int32_t height) {
  cinfo->image_width = static_cast<JDIMENSION>(s.width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  if (s.sampling == JpegSampling::kGrey) jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(cinfo, s.quality, TRUE);
  if (s.sampling == JpegSampling::k422 || s.sampling == JpegSampling::k444) {
    cinfo->comp_info[0].h_samp_factor = s.sampling == JpegSampling::k444 ? 1 : 2;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
}

// The functions that call into libjpeg; each jump target's frame holds no C++ object with a
// destructor. `file` null: into e->memory.
bool StartSafe(JpegEncoder* e, std::FILE* file, const JpegSettings* s, std::int32_t height,
               const std::vector<std::uint8_t>* iccProfile) {
  InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&e->cinfo), &e->error, false);
  if (setjmp(e->error.jump)) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  j_compress_ptr cinfo = &e->cinfo;
  if (file != nullptr) {
    jpeg_stdio_dest(cinfo, file);
  } else {
    e->memory.pub.init_destination = InitVector;
    e->memory.pub.empty_output_buffer = EmptyVector;
    e->memory.pub.term_destination = TermVector;
    cinfo->dest = &e->memory.pub;
  }
  Configure(cinfo, *s, height);
  jpeg_start_compress(cinfo, TRUE);
  if (iccProfile != nullptr) {
    jpeg_write_icc_profile(cinfo, iccProfile->data(), static_cast<unsigned>(iccProfile->size()));
  }
  return true;
}

bool WriteSafe(JpegEncoder* e, const std::uint8_t* const* rows, std::int32_t count) {
  if (setjmp(e->error.jump)) return false;
  // libjpeg takes non-const rows but only reads them.
  auto* pointers = const_cast<JSAMPARRAY>(rows);
  JDIMENSION done = 0;
  while (done < static_cast<JDIMENSION>(count)) {
    const JDIMENSION n =
        jpeg_write_scanlines(&e->cinfo, pointers + done, static_cast<JDIMENSION>(count) - done);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

bool FinishSafe(JpegEncoder* e) {
  if (setjmp(e->error.jump)) return false;
  jpeg_finish_compress(&e->cinfo);
  return true;
}

int StatusOf(int libjpegCode) {
  switch (libjpegCode) {
    case JERR_OUT_OF_MEMORY:
      return encoder_status::kOutOfMemory;
    case JERR_FILE_WRITE:
      return encoder_status::kWin32Error;
    case JERR_IMAGE_TOO_BIG:
    case JERR_EMPTY_IMAGE:
      return encoder_status::kInvalidParameter;
    default:
      return encoder_status::kGenericError;
  }
}

// About this many pixels a strip: enough that starting its encoder costs little next to
// encoding it (a few percent), few enough that a band of rows holds a dozen, which the workers
// encode side by side while the band waits for them.
constexpr std::int64_t kStripPixels = 128 * 1024;
// The most MCUs a restart interval counts.
constexpr std::int64_t kMostRestartMcus = 65535;

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfFrame = 0xC0;  // baseline
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kRestartInterval = 0xDD;
constexpr std::uint8_t kFirstRestart = 0xD0;  // RST0; RST0 to RST7 follow one another in turn
constexpr std::uint8_t kEndOfImage = 0xD9;

// One strip's rows and, once encoded, its file.
struct Strip {
  std::int32_t rows = 0;
  // The rows to encode: the caller's own while Write waits for them (in place), else those of
  // `pixels`, a copy of rows that came in two calls.
  std::vector<const std::uint8_t*> source;
  MappedBytes pixels;               // rows x width, blue-green-red
  std::vector<std::uint8_t> coded;  // a whole JPEG of the strip
  int status = 0;                   // the encoder failure, or 0
  bool first = false;               // the file's headers come from this strip's
  bool inPlace = false;
  bool done = false;
};

// Where a JPEG of one scan, as libjpeg writes it, keeps what the file takes from it.
struct CodedLayout {
  std::size_t frame = 0;    // the start-of-frame marker
  std::size_t scan = 0;     // the start-of-scan marker
  std::size_t data = 0;     // the entropy-coded data after the scan's header
  std::size_t dataEnd = 0;  // the end-of-image marker after it
};

// Finds the markers of `coded`; false when it is not what libjpeg writes.
bool LayoutOf(const std::vector<std::uint8_t>& coded, CodedLayout& layout) {
  const std::size_t size = coded.size();
  if (size < 4 || coded[size - 2] != kMarker || coded[size - 1] != kEndOfImage) return false;
  std::size_t at = 2;  // after the start of image
  while (at + 4 <= size && coded[at] == kMarker) {
    const std::size_t length = (std::size_t{coded[at + 2]} << 8) | coded[at + 3];
    if (coded[at + 1] == kStartOfFrame) layout.frame = at;
    if (coded[at + 1] == kStartOfScan) {
      layout.scan = at;
      layout.data = at + 2 + length;
      layout.dataEnd = size - 2;
      return layout.frame != 0 && layout.data <= layout.dataEnd;
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace

// The strips of a picture encoded on workers and written in order (see JpegBandWriter).
class JpegStrips {
 public:
  JpegStrips(std::FILE* file, const JpegSettings& settings, std::int32_t stripRows, int threads,
             const std::vector<std::uint8_t>* iccProfile)
      : file_(file),
        settings_(settings),
        stripRows_(stripRows),
        mcusPerStrip_(
            static_cast<std::int64_t>((settings.width + McuOf(settings.sampling).width - 1) /
                                      McuOf(settings.sampling).width) *
            (stripRows / McuOf(settings.sampling).height)),
        threads_(threads),
        maxInFlight_(static_cast<std::size_t>(threads) + 2),
        rowBytes_(3 * static_cast<std::size_t>(settings.width)) {
    if (iccProfile != nullptr) iccProfile_ = *iccProfile;
  }

  ~JpegStrips() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    workers_.clear();  // joins them
  }

  JpegStrips(const JpegStrips&) = delete;
  JpegStrips& operator=(const JpegStrips&) = delete;

  // Strips that lie whole in the caller's rows are encoded where the rows are, on the workers
  // and on this thread, before Write returns; only a strip that the rows of two calls make up
  // is copied. So the bands go to the encoder without being copied row by row.
  void Write(const std::uint8_t* const* rows, std::int32_t count) {
    try {
      Take(rows, count);
    } catch (...) {
      WaitInPlace();  // the rows are the caller's again once Write returns
      throw;
    }
    WaitInPlace();
    WriteReady(maxInFlight_);
  }

  void Finish() {
    if (rowsGiven_ != settings_.height) RaiseEncoderFailure(encoder_status::kGenericError);
    WriteReady(0);
    const std::uint8_t end[] = {kMarker, kEndOfImage};
    Put(end, sizeof end);
    if (std::fflush(file_) != 0) RaiseEncoderFailure(encoder_status::kWin32Error);
  }

 private:
  // Submits the strips of the rows, copying the rows of a strip that goes on past them.
  void Take(const std::uint8_t* const* rows, std::int32_t count) {
    std::int32_t i = 0;
    while (i < count) {
      if (rowsGiven_ >= settings_.height) RaiseEncoderFailure(encoder_status::kGenericError);
      const std::int32_t rowsOfStrip = std::min(stripRows_, settings_.height - rowsGiven_);
      if (!filling_ && count - i >= rowsOfStrip) {
        auto strip = NewStrip(rowsOfStrip);
        strip->source.assign(rows + i, rows + i + rowsOfStrip);
        strip->inPlace = true;
        rowsGiven_ += rowsOfStrip;
        i += rowsOfStrip;
        Submit(std::move(strip));
        continue;
      }
      if (!filling_) {
        filling_ = NewStrip(rowsOfStrip);
        filling_->pixels = TakeBuffer(rowBytes_ * static_cast<std::size_t>(rowsOfStrip));
        filling_->source.resize(static_cast<std::size_t>(rowsOfStrip));
        for (std::size_t r = 0; r < filling_->source.size(); ++r) {
          filling_->source[r] = filling_->pixels.data() + r * rowBytes_;
        }
      }
      std::memcpy(filling_->pixels.data() + rowBytes_ * static_cast<std::size_t>(filled_), rows[i],
                  rowBytes_);
      ++rowsGiven_;
      ++i;
      if (++filled_ == filling_->rows) {
        filled_ = 0;
        Submit(std::move(filling_));
      }
    }
  }

  std::unique_ptr<Strip> NewStrip(std::int32_t rows) {
    auto strip = std::make_unique<Strip>();
    strip->rows = rows;
    strip->first = stripsMade_++ == 0;
    return strip;
  }

  void Submit(std::unique_ptr<Strip> strip) {
    if (workers_.empty() && !triedWorkers_) StartWorkers();
    if (workers_.empty()) {
      Encode(*strip);
      Emit(*strip);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (strip->inPlace) ++inPlacePending_;
      todo_.push_back(strip.get());
      inFlight_.push_back(std::move(strip));
    }
    work_.notify_one();
  }

  // Encodes strips here too until every strip encoded in place is done.
  void WaitInPlace() {
    std::unique_lock lock(mutex_);
    while (inPlacePending_ > 0) {
      if (todo_.empty()) {
        done_.wait(lock);
        continue;
      }
      Strip* strip = todo_.front();
      todo_.pop_front();
      lock.unlock();
      Encode(*strip);
      lock.lock();
      Finished(*strip);
    }
  }

  // The lock held.
  void Finished(Strip& strip) {
    strip.done = true;
    if (strip.inPlace) {
      strip.source = {};  // the caller's rows are not to be touched again
      --inPlacePending_;
    }
  }

  void StartWorkers() {
    triedWorkers_ = true;
    try {
      for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer workers only slow the writing; with none the caller's thread encodes.
    }
  }

  // Writes the encoded strips at the head of the file, waiting while more than `limit` are in
  // flight.
  void WriteReady(std::size_t limit) {
    for (;;) {
      std::unique_ptr<Strip> strip;
      {
        std::unique_lock lock(mutex_);
        if (inFlight_.empty()) return;
        if (!inFlight_.front()->done) {
          if (inFlight_.size() <= limit) return;
          done_.wait(lock, [this] { return inFlight_.front()->done; });
        }
        strip = std::move(inFlight_.front());
        inFlight_.pop_front();
      }
      Emit(*strip);
    }
  }

  void Work() {
    for (;;) {
      Strip* strip = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stop_ || !todo_.empty(); });
        if (stop_) return;
        strip = todo_.front();
        todo_.pop_front();
      }
      Encode(*strip);
      {
        std::lock_guard lock(mutex_);
        Finished(*strip);
      }
      done_.notify_all();
    }
  }

  // The pixels of a strip: a buffer an encoded strip gave back, else a new one.
  MappedBytes TakeBuffer(std::size_t size) {
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty() && spare_.back().size() >= size) {
        MappedBytes found = std::move(spare_.back());
        spare_.pop_back();
        return found;
      }
    }
    return MappedBytes(size);
  }

  // Encodes the strip as a JPEG of its own rows; the first embeds the profile.
  void Encode(Strip& strip) {
    try {
      auto encoder = std::make_unique<JpegEncoder>();
      encoder->memory.out = &strip.coded;
      const std::vector<std::uint8_t>* profile =
          strip.first && !iccProfile_.empty() ? &iccProfile_ : nullptr;
      if (!StartSafe(encoder.get(), nullptr, &settings_, strip.rows, profile) ||
          !WriteSafe(encoder.get(), strip.source.data(), strip.rows) ||
          !FinishSafe(encoder.get())) {
        strip.status = StatusOf(encoder->error.pub.msg_code);
      } else {
        strip.coded.resize(encoder->memory.used);
      }
    } catch (const std::bad_alloc&) {
      strip.status = encoder_status::kOutOfMemory;
    }
    if (strip.pixels.size() == 0) return;
    const std::lock_guard lock(mutex_);
    try {
      spare_.push_back(std::move(strip.pixels));
    } catch (const std::bad_alloc&) {
      strip.pixels = {};  // only not kept
    }
  }

  // Writes the strip's segment: the first after the file's headers, the others each after a
  // restart marker.
  void Emit(const Strip& strip) {
    if (strip.status != 0) RaiseEncoderFailure(strip.status);
    CodedLayout at;
    if (!LayoutOf(strip.coded, at)) RaiseEncoderFailure(encoder_status::kGenericError);
    const std::uint8_t* coded = strip.coded.data();
    if (strip.first) {
      // The headers as libjpeg wrote them for the whole picture: the frame's full height, and
      // the restart interval before the scan, where libjpeg puts it.
      std::vector<std::uint8_t> head(coded, coded + at.data);
      head[at.frame + 5] = static_cast<std::uint8_t>(settings_.height >> 8);
      head[at.frame + 6] = static_cast<std::uint8_t>(settings_.height);
      const std::uint8_t interval[] = {kMarker,
                                       kRestartInterval,
                                       0,
                                       4,
                                       static_cast<std::uint8_t>(mcusPerStrip_ >> 8),
                                       static_cast<std::uint8_t>(mcusPerStrip_)};
      head.insert(head.begin() + static_cast<std::ptrdiff_t>(at.scan), std::begin(interval),
                  std::end(interval));
      Put(head.data(), head.size());
    } else {
      const std::uint8_t restart[] = {kMarker,
                                      static_cast<std::uint8_t>(kFirstRestart + restarts_ % 8)};
      ++restarts_;
      Put(restart, sizeof restart);
    }
    Put(coded + at.data, at.dataEnd - at.data);
  }

  void Put(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      RaiseEncoderFailure(encoder_status::kWin32Error);
    }
  }

  std::FILE* file_;
  const JpegSettings settings_;
  const std::int32_t stripRows_;
  const std::int64_t mcusPerStrip_;
  const int threads_;
  const std::size_t maxInFlight_;
  const std::size_t rowBytes_;
  std::vector<std::uint8_t> iccProfile_;
  std::unique_ptr<Strip> filling_;
  std::int32_t filled_ = 0;  // rows of filling_ given
  std::int32_t rowsGiven_ = 0;
  std::int64_t stripsMade_ = 0;
  std::int64_t restarts_ = 0;
  bool triedWorkers_ = false;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<Strip>> inFlight_;  // in file order
  std::deque<Strip*> todo_;                      // not yet taken by a worker
  int inPlacePending_ = 0;                       // strips of the caller's rows not yet encoded
  // The pixels of encoded strips, for the strips to come: no more than are ever in flight.
  std::vector<MappedBytes> spare_;
  bool stop_ = false;
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

std::int32_t JpegStripRows(std::int32_t width, JpegSampling sampling) {
  const McuSize mcu = McuOf(sampling);
  const std::int64_t across = (std::int64_t{std::max(width, 1)} + mcu.width - 1) / mcu.width;
  const std::int64_t byPixels = kStripPixels / (std::int64_t{mcu.height} * across * mcu.width);
  const std::int64_t mcuRows = std::clamp<std::int64_t>(byPixels, 1, kMostRestartMcus / across);
  return static_cast<std::int32_t>(std::max<std::int64_t>(mcuRows, 1) * mcu.height);
}

JpegBandWriter::JpegBandWriter(std::FILE* file, std::int32_t width, std::int32_t height,
                               int quality, const std::vector<std::uint8_t>* iccProfile,
                               int threads, JpegSampling sampling) {
  if (quality < 0 || quality > 100 || width <= 0 || height <= 0 ||
      (iccProfile != nullptr && iccProfile->size() > kJpegMaxProfileBytes)) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  // An empty profile says nothing: none is written.
  if (iccProfile != nullptr && iccProfile->empty()) iccProfile = nullptr;
  const JpegSettings settings{width, height, quality, sampling};
  const std::int32_t stripRows = JpegStripRows(width, sampling);
  // Past the format's sides the one encoder refuses the picture as libjpeg does.
  if (threads > 1 && height > stripRows && width <= kJpegMaxSide && height <= kJpegMaxSide) {
    strips_ = std::make_unique<JpegStrips>(file, settings, stripRows, threads, iccProfile);
    return;
  }
  encoder_ = std::make_unique<JpegEncoder>();
  if (!StartSafe(encoder_.get(), file, &settings, height, iccProfile)) {
    RaiseEncoderFailure(StatusOf(encoder_->error.pub.msg_code));
  }
}

JpegBandWriter::~JpegBandWriter() = default;

void JpegBandWriter::Write(const std::uint8_t* const* rows, std::int32_t count) {
  if (strips_) return strips_->Write(rows, count);
  if (!WriteSafe(encoder_.get(), rows, count)) {
    RaiseEncoderFailure(StatusOf(encoder_->error.pub.msg_code));
  }
}

void JpegBandWriter::Finish() {
  if (strips_) return strips_->Finish();
  if (!FinishSafe(encoder_.get())) RaiseEncoderFailure(StatusOf(encoder_->error.pub.msg_code));
}

void WriteJpeg(const Bitmap& picture, const std::string& path, int quality) {
  if (picture.BitCount() != 24 || quality < 0 || quality > 100) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  OutputFile file(path);
  JpegBandWriter writer(file.Stream(), picture.Width(), picture.Height(), quality);
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.TopRow(y);
    writer.Write(&row, 1);
  }
  writer.Finish();
  file.Commit();
}

void RaiseEncoderFailure(int status) {
  Raise(err::kInvalidCall, "Cannot save the image. GDI+ Error:" + std::to_string(status));
}

}  // namespace jx::platform
