/*
 * Holds a picture's rows and, once they are complete, encodes them with libjxl into the caller's
 * file. Write only passes rows to the store; Finish does the rest in the order libjxl wants: basic
 * information, colour, frame, end of input, then output piece by piece. Failed libjxl calls are
 * turned into the encoder statuses by Check and RaiseFor. JxlDistanceOfQuality converts the
 * quality of a lossy picture into the distance libjxl takes.
 */
#include "platform/formats/jxl/JxlWriter.h"

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <utility>

#include "platform/picture/Encoders.h"
#include "platform/rows/HeldRgbRows.h"

namespace jx::platform {

namespace {

// Profiles past this need the codestream level that lifts every limit.
constexpr std::size_t kLevel5ProfileBytes = std::size_t{4} << 20;
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;

// Lets a unique_ptr free the encoder on every way out of Finish, a raised failure included.
struct EncoderDeleter {
  void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
struct RunnerDeleter {
  void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// Asks the encoder for its last error, since the returned status doesn't tell lack of memory from
// other failures.
[[noreturn]] void RaiseFor(JxlEncoder* encoder) {
  RaiseEncoderFailure(JxlEncoderGetError(encoder) == JXL_ENC_ERR_OOM
                          ? encoder_status::kOutOfMemory
                          : encoder_status::kGenericError);
}

void Check(JxlEncoder* encoder, JxlEncoderStatus status) {
  if (status != JXL_ENC_SUCCESS) RaiseFor(encoder);
}

// Refused before the rows are held.
int CheckedQuality(int quality) {
  if (quality < 0 || quality > 100) RaiseEncoderFailure(encoder_status::kInvalidParameter);
  return quality;
}

class JxlRowEncoder final : public RowEncoder {
 public:
  JxlRowEncoder(std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
                bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile)
      : file_(file),
        quality_(CheckedQuality(quality)),
        lossless_(lossless),
        iccProfile_(std::move(iccProfile)),
        rows_(width, height, alpha, kJxlMaxSide) {}

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    rows_.Write(rows, count);
  }

  void Finish() override {
    rows_.CheckComplete();
    const std::unique_ptr<JxlEncoder, EncoderDeleter> holder(JxlEncoderCreate(nullptr));
    JxlEncoder* encoder = holder.get();
    if (encoder == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    const std::unique_ptr<void, RunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    // Without a runner the encoding still works, on the calling thread alone.
    if (runner) {
      Check(encoder, JxlEncoderSetParallelRunner(encoder, JxlThreadParallelRunner, runner.get()));
    }
    // A null profile and an empty one are treated alike: the pixels are then declared sRGB.
    const bool profile = iccProfile_ && !iccProfile_->empty();
    if (profile && iccProfile_->size() > kLevel5ProfileBytes) {
      Check(encoder, JxlEncoderSetCodestreamLevel(encoder, 10));
    }

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(rows_.Width());
    info.ysize = static_cast<std::uint32_t>(rows_.Height());
    info.bits_per_sample = 8;
    // Zero exponent bits mean integer samples.
    info.exponent_bits_per_sample = 0;
    info.num_color_channels = 3;
    info.alpha_bits = rows_.Alpha() ? 8 : 0;
    // libjxl counts alpha as an extra channel, so this must agree with alpha_bits and with the
    // four channels of the pixel format below.
    info.num_extra_channels = rows_.Alpha() ? 1 : 0;
    // Without a colour management system of its own the decoder gives XYB back only as a space
    // it can name; pixels of a profile's space stay in it.
    info.uses_original_profile = lossless_ || profile ? JXL_TRUE : JXL_FALSE;
    Check(encoder, JxlEncoderSetBasicInfo(encoder, &info));
    if (rows_.Alpha()) {
      JxlExtraChannelInfo channel;
      JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &channel);
      channel.bits_per_sample = 8;
      Check(encoder, JxlEncoderSetExtraChannelInfo(encoder, 0, &channel));
    }
    if (profile) {
      Check(encoder, JxlEncoderSetICCProfile(encoder, iccProfile_->data(), iccProfile_->size()));
    } else {
      JxlColorEncoding srgb;
      JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
      Check(encoder, JxlEncoderSetColorEncoding(encoder, &srgb));
    }

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (settings == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    if (lossless_) {
      // Needs uses_original_profile, set above: going through XYB would not give back the exact
      // samples.
      Check(encoder, JxlEncoderSetFrameLossless(settings, JXL_TRUE));
    } else {
      Check(encoder, JxlEncoderSetFrameDistance(settings, JxlDistanceOfQuality(quality_)));
    }
    // The final 0 means no row alignment: rows must lie end to end without padding.
    const JxlPixelFormat format{rows_.Alpha() ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Check(encoder, JxlEncoderAddImageFrame(settings, &format, rows_.Data(), rows_.Bytes()));
    // The encoder has its own copy.
    rows_.Release();
    // Tells libjxl that no frame follows; it has to come before the output is drained to its end.
    JxlEncoderCloseInput(encoder);

    std::vector<std::uint8_t> piece(kOutputPiece);
    for (;;) {
      std::uint8_t* next = piece.data();
      std::size_t room = piece.size();
      const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
      // The encoder moves `next` past what it produced. These bytes are written before the status
      // is looked at, because the last ones arrive together with JXL_ENC_SUCCESS.
      const auto written = static_cast<std::size_t>(next - piece.data());
      if (std::fwrite(piece.data(), 1, written, file_) != written) {
        RaiseEncoderFailure(encoder_status::kWin32Error);
      }
      if (status == JXL_ENC_SUCCESS) return;
      if (status != JXL_ENC_NEED_MORE_OUTPUT) RaiseFor(encoder);
    }
  }

 private:
  // Borrowed: never closed here, and it must stay open until Finish returns.
  std::FILE* file_;
  // Declared before rows_, and members are initialised in that order, so a bad quality raises
  // before the row store is built.
  int quality_;
  bool lossless_;
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile_;
  HeldRgbRows rows_;
};

}  // namespace

// The two pieces meet at 30: the line gives 0.1 + 70 * 0.09 = 6.4 and the parabola 15.9 - 34.5 +
// 25 = 6.4. Changing one alone would make the distance jump there. Even 100 gives 0.1, which is
// still lossy.
float JxlDistanceOfQuality(int quality) {
  const float q = static_cast<float>(quality);
  if (quality >= 30) return 0.1f + (100.0f - q) * 0.09f;
  return 53.0f / 3000.0f * q * q - 23.0f / 20.0f * q + 25.0f;
}

std::unique_ptr<RowEncoder> MakeJxlRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile) {
  return std::make_unique<JxlRowEncoder>(file, width, height, alpha, quality, lossless,
                                         std::move(iccProfile));
}

}  // namespace jx::platform
