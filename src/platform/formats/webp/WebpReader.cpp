#include "platform/formats/webp/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/formats/webp/WebpClaim.h"
#include "platform/picture/ExifOrientation.h"
#include "platform/rows/OrientedRows.h"

namespace jx::platform {

namespace {

constexpr std::size_t kRiffHeaderSize = 12;
// Enough for the header of any of the three layouts (VP8X, or a lone VP8 or VP8L chunk).
constexpr std::size_t kProbeSize = 64;
// An Exif block's orientation sits in its first directory; more is never read.
constexpr std::uint32_t kMaxExifRead = 64 * 1024;
constexpr std::uint32_t kVp8xExifFlag = 0x08;
constexpr std::uint32_t kVp8xIccFlag = 0x20;

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct FrameIterator {
  WebPIterator it{};
  ~FrameIterator() { WebPDemuxReleaseIterator(&it); }
};
struct ChunkIterator {
  WebPChunkIterator it{};
  ~ChunkIterator() { WebPDemuxReleaseChunkIterator(&it); }
};
struct DecodedFrame {
  WebPDecoderConfig config{};
  ~DecodedFrame() { WebPFreeDecBuffer(&config.output); }
};

// What the chunks of an extended file tell beyond the picture's size.
struct ExtendedChunks {
  int orientation = 1;
  ColourTag colour{};
};

// The RIFF chunks after the header, walked by their sizes for the EXIF and ICCP chunks the VP8X
// header's flags announce. An announced profile that the file does not hold whole is damaged.
ExtendedChunks ProbeChunks(ByteSource& source, std::uint64_t start, std::uint8_t flags) {
  ExtendedChunks found;
  bool wantExif = (flags & kVp8xExifFlag) != 0;
  bool wantProfile = (flags & kVp8xIccFlag) != 0;
  std::uint64_t at = start + kRiffHeaderSize;
  const std::uint64_t end = source.Size();
  while ((wantExif || wantProfile) && at + 8 <= end) {
    std::uint8_t chunk[8];
    if (!source.Seek(at) || source.Read(chunk, 8) != 8) break;
    const std::uint32_t size = LittleEndian32(chunk + 4);
    if (wantExif && std::memcmp(chunk, "EXIF", 4) == 0) {
      std::vector<std::uint8_t> exif(std::min(size, kMaxExifRead));
      exif.resize(source.Read(exif.data(), exif.size()));
      found.orientation = ExifBlockOrientation(exif.data(), exif.size());
      wantExif = false;
    } else if (wantProfile && std::memcmp(chunk, "ICCP", 4) == 0) {
      if (size > 0 && size <= end - (at + 8)) {
        auto icc = std::make_shared<std::vector<std::uint8_t>>(size);
        if (source.Read(icc->data(), icc->size()) == icc->size()) found.colour.icc = std::move(icc);
      }
      wantProfile = false;
    }
    at += 8 + std::uint64_t{size} + (size & 1);
  }
  found.colour.damaged = (flags & kVp8xIccFlag) != 0 && found.colour.icc == nullptr;
  return found;
}

// libwebp's status in words, as its tools name it.
std::string StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "libwebp: out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "libwebp: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "libwebp: bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "libwebp: unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "libwebp: suspended";
    case VP8_STATUS_USER_ABORT:
      return "libwebp: user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "libwebp: not enough data";
    default:
      return "libwebp: status " + std::to_string(static_cast<int>(status));
  }
}

// Refuses the picture unless libwebp's call went well, with its status as the reason.
void Check(VP8StatusCode status) {
  if (status != VP8_STATUS_OK) FailInvalidPicture(StatusText(status));
}

}  // namespace

WebpReader::WebpReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits) {}

PictureInfo WebpReader::ReadInfo() {
  const std::uint64_t start = source_.Position();
  std::uint8_t head[kProbeSize];
  const std::size_t n = source_.Read(head, sizeof head);
  WebPBitstreamFeatures features;
  Check(WebPGetFeatures(head, n, &features));
  // Format 1: lossy alone; 2 lossless; 0 an animation, whose frames may be either.
  CheckWebpClaim(static_cast<std::uint64_t>(features.width),
                 static_cast<std::uint64_t>(features.height), features.format == 1,
                 source_.Size() - start);
  ExtendedChunks chunks;
  if (n >= 30 && std::memcmp(head + 12, "VP8X", 4) == 0) {
    chunks = ProbeChunks(source_, start, head[20]);
  }
  std::int64_t w = features.width, h = features.height;
  if (OrientedRows::SwapsSides(chunks.orientation)) std::swap(w, h);
  CheckPictureSize(w, h, limits_);
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), features.has_alpha ? 32 : 24,
          std::move(chunks.colour)};
}

std::unique_ptr<Bitmap> WebpReader::ReadPicture() {
  // The decoder takes the file whole; its size is the RIFF header's, which the source must hold.
  std::uint8_t riff[kRiffHeaderSize];
  if (source_.Read(riff, sizeof riff) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WEBP", 4) != 0) {
    FailInvalidPicture();
  }
  const std::uint64_t total = std::uint64_t{LittleEndian32(riff + 4)} + 8;
  if (total < kRiffHeaderSize) FailInvalidPicture("the RIFF header's size is too small");
  if (total > source_.Size() - (source_.Position() - sizeof riff)) {
    FailInvalidPicture("the file is shorter than its RIFF header says");
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(total));
  std::memcpy(data.data(), riff, sizeof riff);
  const std::size_t rest = data.size() - sizeof riff;
  if (source_.Read(data.data() + sizeof riff, rest) != rest) {
    FailInvalidPicture("the file is shorter than its RIFF header says");
  }

  const WebPData whole{data.data(), data.size()};
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&whole));
  if (!demux) {
    // What the demuxer makes of the file says where it fails.
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    WebPDemuxDelete(WebPDemuxPartial(&whole, &state));
    FailInvalidPicture(state == WEBP_DEMUX_PARSE_ERROR ? "libwebp: the file's chunks are damaged"
                                                       : "libwebp: the file ends too soon");
  }
  const auto canvasWidth =
      static_cast<std::int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const auto canvasHeight =
      static_cast<std::int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  int orientation = 1;
  {
    ChunkIterator exif;
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &exif.it)) {
      orientation = ExifBlockOrientation(exif.it.chunk.bytes, exif.it.chunk.size);
    }
  }
  std::int64_t w = canvasWidth, h = canvasHeight;
  if (OrientedRows::SwapsSides(orientation)) std::swap(w, h);
  CheckPictureSize(w, h, limits_);  // before the decoder allocates anything of the picture's size

  FrameIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame.it)) FailInvalidPicture("libwebp: no frame");
  if (!frame.it.complete) FailInvalidPicture("libwebp: the first frame is incomplete");
  const WebPIterator& f = frame.it;
  if (f.width <= 0 || f.height <= 0 || f.x_offset < 0 || f.y_offset < 0 ||
      f.x_offset > canvasWidth - f.width || f.y_offset > canvasHeight - f.height) {
    FailInvalidPicture();
  }
  DecodedFrame decoded;
  if (!WebPInitDecoderConfig(&decoded.config)) FailInvalidPicture();
  WebPDecoderConfig& config = decoded.config;
  Check(WebPGetFeatures(f.fragment.bytes, f.fragment.size, &config.input));
  if (config.input.width != f.width || config.input.height != f.height) FailInvalidPicture();
  const bool animated = (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
  CheckWebpClaim(static_cast<std::uint64_t>(canvasWidth), static_cast<std::uint64_t>(canvasHeight),
                 !animated && config.input.format == 1, data.size());

  const bool wholeCanvas = f.width == canvasWidth && f.height == canvasHeight;
  auto picture = NewPicture(w, h, limits_, config.input.has_alpha || !wholeCanvas);
  if (orientation == 1 && wholeCanvas && !config.input.has_alpha) {
    // Straight into the bitmap: flipped, the decoder's rows come bottom-up as the bitmap's are.
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture->Bits();
    config.output.u.RGBA.stride = picture->Stride();
    config.output.u.RGBA.size = static_cast<std::size_t>(picture->SizeImage());
    config.options.flip = 1;
    const ReleasingPages releasing(picture->Mapped());
    Check(WebPDecode(f.fragment.bytes, f.fragment.size, &config));
    return picture;
  }

  // The decoder's rows go to a picture of their own, which is held like any other: past the
  // memory for held pictures, in a temporary file.
  auto decodedRows = Bitmap::CreateDib(f.width, f.height, 32);
  if (!decodedRows) throw std::bad_alloc();
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = decodedRows->Bits();
  config.output.u.RGBA.stride = decodedRows->Stride();
  config.output.u.RGBA.size = static_cast<std::size_t>(decodedRows->SizeImage());
  config.options.flip = 1;
  {
    const ReleasingPages releasing(decodedRows->Mapped());
    Check(WebPDecode(f.fragment.bytes, f.fragment.size, &config));
  }
  const OrientedRows rows(*picture, orientation, canvasWidth, canvasHeight);
  const auto n = static_cast<std::size_t>(picture->BitCount() / 8);
  // Alpha is kept only where the picture has it: a turned opaque picture is composited as ever.
  PictureReading pixels = limits_;
  pixels.keepAlpha = n == 4;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(canvasWidth) * n);
  // Around the frame: the background, or clear where alpha is kept.
  const std::uint8_t bg[4] = {limits_.background.blue, limits_.background.green,
                              limits_.background.red, 0};
  const std::uint8_t clear[4] = {0, 0, 0, 0};
  for (std::int32_t y = 0; y < canvasHeight; ++y) {
    for (std::size_t x = 0; x < row.size(); x += n) std::memcpy(&row[x], n == 4 ? clear : bg, n);
    if (y >= f.y_offset && y < f.y_offset + f.height) {
      const std::uint8_t* in = decodedRows->TopRow(y - f.y_offset);
      std::uint8_t* dst = row.data() + static_cast<std::size_t>(f.x_offset) * n;
      for (int x = 0; x < f.width; ++x, in += 4, dst += n) {
        PutPixel(dst, in[0], in[1], in[2], in[3], pixels);
      }
    }
    rows.PutRow(y, row.data());
  }
  return picture;
}

}  // namespace jx::platform
