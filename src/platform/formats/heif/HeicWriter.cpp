/*
 * Copies a picture's rows into one RGB image owned by libheif, then encodes that image and sends
 * the result to the file in a single last step. The constructor checks the arguments and allocates
 * the plane, Write fills it from the top down, and Finish sets up x265 and the colour tags,
 * encodes into a context and writes that out through WriteToFile. Write and Finish share next_,
 * the count of rows taken so far: Finish refuses to run until it equals the height. Finish also
 * releases the image, after which both methods refuse further calls.
 */
#include "platform/formats/heif/HeicWriter.h"

#include <libheif/heif.h>

#include <algorithm>
#include <utility>

#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"

namespace jx::platform {

namespace {

// Thinner than this, a picture is coded in units of 32 pixels.
constexpr std::int32_t kWideCodingUnit = 64;

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct EncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

// Turns a libheif result into the encoder statuses callers know: out of memory and bad parameters
// keep a status of their own, and any other code becomes the generic error.
void Check(const heif_error& error) {
  if (error.code == heif_error_Ok) return;
  RaiseEncoderFailure(
      error.code == heif_error_Memory_allocation_error ? encoder_status::kOutOfMemory
      : error.code == heif_error_Usage_error || error.code == heif_error_Unsupported_feature
          ? encoder_status::kInvalidParameter
          : encoder_status::kGenericError);
}

heif_error WriteToFile(heif_context*, const void* data, std::size_t size, void* file) {
  if (std::fwrite(data, 1, size, static_cast<std::FILE*>(file)) != size) {
    // Finish looks for this subcode to tell a failed file write from a failure inside libheif.
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write failed"};
  }
  return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

class HeicRowEncoder final : public RowEncoder {
 public:
  HeicRowEncoder(std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
                 bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile)
      : file_(file),
        quality_(quality),
        lossless_(lossless),
        alpha_(alpha),
        width_(width),
        height_(height),
        iccProfile_(std::move(iccProfile)) {
    if (quality < 0 || quality > 100 || width <= 0 || height <= 0 || width > kHeicMaxSide ||
        height > kHeicMaxSide) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    // The rows go straight into the image libheif encodes.
    heif_image* image = nullptr;
    const heif_error made = heif_image_create(
        width, height, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    // Owned before the result is looked at: if the constructor is left by an exception, members
    // already built are still destroyed, so the image is released.
    image_.reset(image);
    if (made.code != heif_error_Ok) Raise(err::kOutOfMemory);
    if (heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code !=
        heif_error_Ok) {
      Raise(err::kOutOfMemory);
    }
    int stride = 0;
    pixels_ = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    if (pixels_ == nullptr) Raise(err::kOutOfMemory);
    stride_ = static_cast<std::size_t>(stride);
  }

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    // Comparing with the rows still free, not adding count to next_, cannot overflow. With 100
    // rows of height and 96 taken, a count of 4 passes and 5 is refused before anything is copied.
    if (!image_ || count < 0 || count > height_ - next_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    const std::size_t channels = alpha_ ? 4 : 3;
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      const std::uint8_t* in = rows[i];
      // Rows continue where the last call stopped. The step is libheif's stride, which may be
      // longer than width times channels.
      std::uint8_t* out = pixels_ + stride_ * static_cast<std::size_t>(next_);
      for (std::int32_t x = 0; x < width_; ++x, in += channels, out += channels) {
        // Blue, green, red in; red, green, blue out.
        out[0] = in[2], out[1] = in[1], out[2] = in[0];
        if (alpha_) out[3] = in[3];
      }
    }
  }

  void Finish() override {
    if (!image_ || next_ != height_) RaiseEncoderFailure(encoder_status::kInvalidParameter);
    // An empty profile counts as none.
    const bool profile = iccProfile_ && !iccProfile_->empty();
    if (profile) {
      Check(heif_image_set_raw_color_profile(image_.get(), "prof", iccProfile_->data(),
                                             iccProfile_->size()));
    }
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder));
    // Declared after the context, so it is released before it; the same holds for the image handle
    // below.
    const std::unique_ptr<heif_encoder, EncoderDeleter> encoderHolder(encoder);
    // For thin pictures libheif picks coding units of 16 pixels, which HEVC's levels 5 and up
    // (sides past 4096) do not allow; x265 then refuses the picture.
    if (std::min(width_, height_) < kWideCodingUnit) {
      Check(heif_encoder_set_parameter_string(encoder, "x265:ctu", "32"));
    }
    if (lossless_) {
      Check(heif_encoder_set_lossless(encoder, 1));
      // Lossless coding needs full-size chroma planes, as halving them would already drop colour
      // detail.
      Check(heif_encoder_set_parameter_string(encoder, "chroma", "444"));
    } else {
      Check(heif_encoder_set_lossy_quality(encoder, quality_));
    }

    heif_color_profile_nclx nclx{};
    nclx.version = 1;
    nclx.color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx.transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    // The RGB_GBR matrix stores the three channels as they are, with no rounding from a YCbCr
    // conversion; lossy coding takes the BT.601 matrix.
    nclx.matrix_coefficients =
        lossless_ ? heif_matrix_coefficients_RGB_GBR : heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx.full_range_flag = 1;
    const std::unique_ptr<heif_encoding_options, OptionsDeleter> options(
        heif_encoding_options_alloc());
    if (!options) RaiseEncoderFailure(encoder_status::kOutOfMemory);
    // Only the address is stored, so nclx has to live until the encode call returns.
    options->output_nclx_profile = &nclx;
    // The colours are converted as the image's own description says.
    Check(heif_image_set_nclx_color_profile(image_.get(), &nclx));
    if (lossless_) {
      // A decoder must know the colours are not YCbCr: the description goes in beside a profile.
      options->macOS_compatibility_workaround_no_nclx_profile = 0;
      options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    }
    heif_image_handle* handle = nullptr;
    Check(heif_context_encode_image(context.get(), image_.get(), encoder, options.get(), &handle));
    const std::unique_ptr<heif_image_handle, HandleDeleter> handleHolder(handle);
    // The coded picture now lives in the context, so the raw pixels are freed before writing. The
    // null image_ also marks this encoder as finished.
    image_.reset();
    heif_writer writer{1, WriteToFile};
    const heif_error written = heif_context_write(context.get(), &writer, file_);
    if (written.code != heif_error_Ok) {
      RaiseEncoderFailure(written.subcode == heif_suberror_Cannot_write_output_data
                              ? encoder_status::kWin32Error
                              : encoder_status::kGenericError);
    }
  }

 private:
  // Borrowed: it is written to but not closed here.
  std::FILE* file_;
  int quality_;
  bool lossless_;
  bool alpha_;
  std::int32_t width_;
  std::int32_t height_;
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile_;
  std::unique_ptr<heif_image, ImageDeleter> image_;
  // Points into image_ and is valid only as long as that is held.
  std::uint8_t* pixels_ = nullptr;
  std::size_t stride_ = 0;
  // The next row to fill, from 0 up to height_.
  std::int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowEncoder> MakeHeicRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile) {
  return std::make_unique<HeicRowEncoder>(file, width, height, alpha, quality, lossless,
                                          std::move(iccProfile));
}

}  // namespace jx::platform

#if defined(__SANITIZE_ADDRESS__)
// The leak checker of the sanitizer builds passes over blocks the codec libraries never free:
// x265 keeps some of its encoder until the process ends, and libheif 1.15 drops a small block of
// its AV1 decoder's input when the decoder refuses it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libdav1d.so\n";
}
#endif
