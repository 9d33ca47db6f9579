#include "platform/formats/jxl/JxlReader.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/formats/jxl/JxlClaim.h"

namespace jx::platform {

namespace {

// The file goes to the decoder in pieces of this size; it keeps what it has not used yet.
constexpr std::size_t kInputPiece = std::size_t{1} << 20;
// libjxl holds the whole frame in its own planes beside our picture: 27 bytes a pixel for a
// lossless one, 18 for a lossy one at 8000 x 8000. The pixel limit counts them.
constexpr std::int64_t kDecoderBytesPerPixel = 24;
// A compressed profile can claim any size; real ones are far smaller.
constexpr std::size_t kLargestProfile = std::size_t{64} << 20;

constexpr std::uint8_t kCodestreamSignature[2] = {0xFF, 0x0A};
constexpr std::uint8_t kContainerSignature[12] = {0,   0,   0,    0x0C, 'J',  'X',
                                                  'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

struct DecoderDeleter {
  void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDeleter {
  void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

bool IsSrgb(const JxlColorEncoding& c) {
  return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65 &&
         c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// One decoding: the decoder, the part of the file it has been given, and what the header told.
class Decoding {
 public:
  Decoding(ByteSource& source, int events) : source_(source), fileBytes_(BytesAhead(source)) {
    decoder_.reset(JxlDecoderCreate(nullptr));
    if (!decoder_ || JxlDecoderSubscribeEvents(decoder_.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoder_.get(), JXL_TRUE) != JXL_DEC_SUCCESS) {
      throw std::bad_alloc();
    }
  }

  JxlDecoder* Get() const { return decoder_.get(); }

  // Before the first input: the decoder takes threads only then.
  void UseThreads() {
    runner_.reset(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (runner_ && JxlDecoderSetParallelRunner(decoder_.get(), JxlThreadParallelRunner,
                                               runner_.get()) != JXL_DEC_SUCCESS) {
      runner_.reset();
    }
  }

  // The next event, feeding the decoder as it asks; a damaged or cut file fails.
  JxlDecoderStatus Next() {
    for (;;) {
      const JxlDecoderStatus status = JxlDecoderProcessInput(decoder_.get());
      if (status == JXL_DEC_ERROR) {
        FailInvalidPicture(ended_ ? "the JPEG XL data ends before the picture does"
                                  : "the JPEG XL data is damaged");
      }
      if (status != JXL_DEC_NEED_MORE_INPUT) return status;
      if (!Feed()) FailInvalidPicture("the JPEG XL data ends before the picture does");
    }
  }

  // After the basic information: the size, which the file must be able to hold and the
  // decoder's memory the limits allow.
  JxlBasicInfo BasicInfo(const PictureReading& limits) {
    JxlBasicInfo info{};
    if (JxlDecoderGetBasicInfo(decoder_.get(), &info) != JXL_DEC_SUCCESS) FailInvalidPicture();
    CheckJxlClaim(info.xsize, info.ysize, fileBytes_);
    CheckPictureSize(info.xsize, info.ysize, limits);
    if (std::int64_t{info.xsize} * info.ysize > limits.maxPixelBytes / kDecoderBytesPerPixel) {
      FailPictureTooLarge();
    }
    return info;
  }

  // After the colour encoding: what the decoded numbers mean. Grey pixels come out as equal
  // red, green and blue, taken as sRGB.
  ColourTag Colour() const {
    ColourTag tag;
    JxlColorEncoding encoding{};
    if (JxlDecoderGetColorAsEncodedProfile(decoder_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        (IsSrgb(encoding) || encoding.color_space == JXL_COLOR_SPACE_GRAY)) {
      return tag;
    }
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                    &size) != JXL_DEC_SUCCESS ||
        size == 0 || size > kLargestProfile) {
      tag.damaged = true;
      return tag;
    }
    auto icc = std::make_shared<std::vector<std::uint8_t>>(size);
    if (JxlDecoderGetColorAsICCProfile(decoder_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       icc->data(), icc->size()) != JXL_DEC_SUCCESS) {
      tag.damaged = true;
      return tag;
    }
    tag.icc = std::move(icc);
    return tag;
  }

 private:
  // Gives the decoder what it kept and the next piece; false when the file has no more.
  bool Feed() {
    const std::size_t kept = given_ == 0 ? 0 : JxlDecoderReleaseInput(decoder_.get());
    if (ended_) return false;
    if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + (given_ - kept), kept);
    buffer_.resize(kept + kInputPiece);
    const std::size_t n = source_.Read(buffer_.data() + kept, kInputPiece);
    given_ = kept + n;
    ended_ = n < kInputPiece || source_.Position() >= source_.Size();
    if (n == 0 && kept == 0) return false;
    if (JxlDecoderSetInput(decoder_.get(), buffer_.data(), given_) != JXL_DEC_SUCCESS) {
      FailInvalidPicture();
    }
    if (ended_) JxlDecoderCloseInput(decoder_.get());
    return n > 0;
  }

  ByteSource& source_;
  std::uint64_t fileBytes_;
  std::unique_ptr<JxlDecoder, DecoderDeleter> decoder_;
  std::unique_ptr<void, RunnerDeleter> runner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t given_ = 0;  // bytes of the buffer the decoder has
  bool ended_ = false;     // the last byte of the file is in the buffer
};

// Where the decoder's pixels go: red-green-blue(-alpha) spans into the upright bitmap, maybe from
// several threads at once (each span its own).
struct PixelSink {
  Bitmap* picture;
  PictureReading pixels;
  std::size_t channels;
  std::atomic<bool> outside{false};

  static void Put(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* data) {
    auto& sink = *static_cast<PixelSink*>(opaque);
    const auto width = static_cast<std::size_t>(sink.picture->Width());
    if (y >= static_cast<std::size_t>(sink.picture->Height()) || x > width || count > width - x) {
      sink.outside = true;
      return;
    }
    const std::size_t outBytes = static_cast<std::size_t>(sink.picture->BitCount() / 8);
    std::uint8_t* out = sink.picture->TopRow(static_cast<std::int32_t>(y)) + x * outBytes;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (sink.channels == 3) {
      for (std::size_t i = 0; i < count; ++i, in += 3, out += 3) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0];
      }
      return;
    }
    for (std::size_t i = 0; i < count; ++i, in += 4, out += outBytes) {
      PutPixel(out, in[2], in[1], in[0], in[3], sink.pixels);
    }
  }
};

}  // namespace

JxlReader::JxlReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits) {}

bool JxlReader::Recognises(const std::uint8_t* head, std::size_t size) {
  return (size >= sizeof kCodestreamSignature &&
          std::memcmp(head, kCodestreamSignature, sizeof kCodestreamSignature) == 0) ||
         (size >= sizeof kContainerSignature &&
          std::memcmp(head, kContainerSignature, sizeof kContainerSignature) == 0);
}

PictureInfo JxlReader::ReadInfo() {
  Decoding decoding(source_, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING);
  JxlBasicInfo basic{};
  for (;;) {
    const JxlDecoderStatus status = decoding.Next();
    if (status == JXL_DEC_BASIC_INFO) {
      basic = decoding.BasicInfo(limits_);
    } else if (status == JXL_DEC_COLOR_ENCODING) {
      return {static_cast<std::int32_t>(basic.xsize), static_cast<std::int32_t>(basic.ysize),
              basic.alpha_bits > 0 ? 32 : 24, decoding.Colour()};
    } else if (status == JXL_DEC_SUCCESS) {
      FailInvalidPicture();
    }
  }
}

std::unique_ptr<Bitmap> JxlReader::ReadPicture() {
  Decoding decoding(source_, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
  decoding.UseThreads();
  JxlBasicInfo basic{};
  std::unique_ptr<Bitmap> picture;
  PixelSink sink{nullptr, limits_, 3};
  for (;;) {
    const JxlDecoderStatus status = decoding.Next();
    if (status == JXL_DEC_BASIC_INFO) {
      basic = decoding.BasicInfo(limits_);
      // Before the decoder allocates anything of the picture's size.
      picture = NewPicture(basic.xsize, basic.ysize, limits_, basic.alpha_bits > 0);
      sink.picture = picture.get();
      sink.channels = basic.alpha_bits > 0 ? 4 : 3;
      sink.pixels.keepAlpha = picture->BitCount() == 32;
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      if (!picture) FailInvalidPicture();
      const JxlPixelFormat format{static_cast<std::uint32_t>(sink.channels), JXL_TYPE_UINT8,
                                  JXL_NATIVE_ENDIAN, 0};
      if (JxlDecoderSetImageOutCallback(decoding.Get(), &format, PixelSink::Put, &sink) !=
          JXL_DEC_SUCCESS) {
        FailInvalidPicture();
      }
    } else if (status == JXL_DEC_FULL_IMAGE) {
      // The first frame is the picture; an animation's others are not read.
      if (!picture || sink.outside) FailInvalidPicture();
      return picture;
    } else if (status == JXL_DEC_SUCCESS) {
      FailInvalidPicture();
    }
  }
}

}  // namespace jx::platform
