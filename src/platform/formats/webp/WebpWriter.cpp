/*
 * Encodes 24-bit bitmaps with libwebp, either from a finished bitmap or from rows handed over
 * piece by piece. Both routes end in the stream form of WriteWebp, which sets up the
 * configuration, imports the pixels, merges the alpha and encodes. Without an ICC profile the
 * bytes stream straight to the file; with one they are gathered in memory, wrapped by the muxer
 * and written in one go. The row encoder needs all its rows before Finish, since the encoder is
 * given the picture whole. libwebp's error codes become encoder statuses on the way out.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"
#include "platform/surface/HeldMemory.h"

namespace jx::platform {

namespace {

// Zeroed first, so that freeing is valid even when WebPPictureInit fails.
struct PictureDeleter {
  WebPPicture picture{};
  ~PictureDeleter() { WebPPictureFree(&picture); }
};

// libwebp's writer callback: returning 0 stops the encoding with VP8_ENC_ERROR_BAD_WRITE, which
// StatusOf turns into kWin32Error.
int WriteToFile(const std::uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* file = static_cast<std::FILE*>(picture->custom_ptr);
  return std::fwrite(data, 1, size, file) == size ? 1 : 0;
}

struct MemoryWriter {
  WebPMemoryWriter writer{};
  MemoryWriter() { WebPMemoryWriterInit(&writer); }
  ~MemoryWriter() { WebPMemoryWriterClear(&writer); }
};
struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
// Owns the buffer WebPMuxAssemble allocates, which must be released through libwebp.
struct AssembledData {
  WebPData data{};
  ~AssembledData() { WebPDataClear(&data); }
};

int StatusOf(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return encoder_status::kOutOfMemory;
    case VP8_ENC_ERROR_BAD_WRITE:
      return encoder_status::kWin32Error;
    case VP8_ENC_ERROR_NULL_PARAMETER:
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return encoder_status::kInvalidParameter;
    default:
      return encoder_status::kGenericError;
  }
}

// A picture or quality the format cannot take gives status 2 before any file is made.
void RefuseForWebp(const Bitmap& picture, int quality) {
  // The import reads three bytes a pixel, hence 24 bits only. The quality range is checked for
  // lossless too, though it goes unused there.
  if (picture.BitCount() != 24 || quality < 0 || quality > 100 || picture.Width() > kWebpMaxSide ||
      picture.Height() > kWebpMaxSide) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
}

}  // namespace

void WriteWebp(const Bitmap& picture, std::FILE* file, int quality, bool lossless,
               const std::uint8_t* alpha, const std::vector<std::uint8_t>* iccProfile) {
  RefuseForWebp(picture, quality);
  WebPConfig config;
  if (!WebPConfigInit(&config)) RaiseEncoderFailure(encoder_status::kGenericError);
  if (lossless) {
    if (!WebPConfigLosslessPreset(&config, 6)) RaiseEncoderFailure(encoder_status::kGenericError);
  } else {
    config.quality = static_cast<float>(quality);
  }
  if (!WebPValidateConfig(&config)) RaiseEncoderFailure(encoder_status::kInvalidParameter);

  // Declared before the first step that can allocate, so every later failure frees the picture.
  PictureDeleter holder;
  WebPPicture& pic = holder.picture;
  if (!WebPPictureInit(&pic)) RaiseEncoderFailure(encoder_status::kGenericError);
  // Alpha goes into the ARGB pixels; a lossy encoding turns them into YUV with alpha itself.
  pic.use_argb = lossless || alpha != nullptr ? 1 : 0;
  // The size must be set before the import, which allocates the pixel buffer from it.
  pic.width = picture.Width();
  pic.height = picture.Height();
  {
    // The encoder keeps its own copy: a mapped picture's pages go as they are copied.
    const ReleasingPages releasing(picture.Mapped());
    // The bitmap's rows run bottom-up: its top row, stepped backwards.
    if (!WebPPictureImportBGR(&pic, picture.TopRow(0), -picture.Stride())) {
      RaiseEncoderFailure(StatusOf(pic.error_code));
    }
  }
  // The BGR import leaves each pixel opaque, so only the top byte is replaced: 0xFF102030 with
  // alpha 0x80 becomes 0x80102030. argb_stride counts pixels, not bytes, and may exceed the width,
  // while the alpha plane is tightly packed.
  if (alpha != nullptr) {
    const auto width = static_cast<std::size_t>(pic.width);
    for (int y = 0; y < pic.height; ++y) {
      std::uint32_t* argb = pic.argb + static_cast<std::size_t>(y) * pic.argb_stride;
      const std::uint8_t* a = alpha + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x) {
        argb[x] = (argb[x] & 0x00FFFFFFu) | (std::uint32_t{a[x]} << 24);
      }
    }
  }
  // An empty profile counts as none, so no ICCP chunk is made for it.
  if (iccProfile == nullptr || iccProfile->empty()) {
    pic.writer = WriteToFile;
    pic.custom_ptr = file;
    if (!WebPEncode(&config, &pic)) RaiseEncoderFailure(StatusOf(pic.error_code));
    return;
  }
  // The profile goes in a chunk of the extended layout beside the encoded picture.
  MemoryWriter encoded;
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &encoded.writer;
  if (!WebPEncode(&config, &pic)) RaiseEncoderFailure(StatusOf(pic.error_code));
  const WebPData bitstream{encoded.writer.mem, encoded.writer.size};
  // The 0 means no copy: the mux refers to the memory of `encoded`, which is declared earlier and
  // so outlives it.
  const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&bitstream, 0));
  if (!mux) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  const WebPData icc{iccProfile->data(), iccProfile->size()};
  AssembledData assembled;
  // Not copied either, so the caller's profile must stay unchanged until the file is assembled.
  const WebPMuxError muxed = WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0);
  if (muxed != WEBP_MUX_OK || WebPMuxAssemble(mux.get(), &assembled.data) != WEBP_MUX_OK) {
    RaiseEncoderFailure(muxed == WEBP_MUX_MEMORY_ERROR ? encoder_status::kOutOfMemory
                                                       : encoder_status::kGenericError);
  }
  if (std::fwrite(assembled.data.bytes, 1, assembled.data.size, file) != assembled.data.size) {
    RaiseEncoderFailure(encoder_status::kWin32Error);
  }
}

namespace {

// Gathers rows in a bitmap and a separate alpha plane; Write advances next_, and Finish accepts
// only a full picture.
class WebpRowEncoder final : public RowEncoder {
 public:
  WebpRowEncoder(std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
                 bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile)
      : file_(file), quality_(quality), lossless_(lossless), iccProfile_(std::move(iccProfile)) {
    // Always 24 bits, as WriteWebp demands; alpha is kept apart in alpha_.
    picture_ = Bitmap::CreateDib(width, height, 24);
    if (!picture_) Raise(err::kOutOfMemory);
    if (alpha) {
      try {
        alpha_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
      } catch (const std::bad_alloc&) {
        Raise(err::kOutOfMemory);
      }
    }
  }

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    // Checked before any row is stored: with 990 of 1000 rows held, at most 10 more are taken.
    // After a successful Finish there is no picture, so further rows are refused.
    if (!picture_ || count > picture_->Height() - next_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    const auto width = static_cast<std::size_t>(picture_->Width());
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      std::uint8_t* a =
          alpha_.empty() ? nullptr : alpha_.data() + static_cast<std::size_t>(next_) * width;
      HoldRow(rows[i], width, picture_->TopRow(next_), a);
    }
  }

  void Finish() override {
    if (!picture_ || next_ != picture_->Height()) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    WriteWebp(*picture_, file_, quality_, lossless_, alpha_.empty() ? nullptr : alpha_.data(),
              iccProfile_.get());
    // The picture is in the file: an encoder kept until the file is committed holds no more.
    picture_.reset();
    alpha_ = {};
  }

 private:
  std::FILE* file_;
  int quality_;
  bool lossless_;
  // Shared ownership keeps the profile alive until Finish embeds it.
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile_;
  std::unique_ptr<Bitmap> picture_;
  std::vector<std::uint8_t> alpha_;  // with alpha: one byte a pixel, top row first
  std::int32_t next_ = 0;            // rows held
};

}  // namespace

std::unique_ptr<RowEncoder> MakeWebpRowEncoder(
    std::FILE* file, std::int32_t width, std::int32_t height, bool alpha, int quality,
    bool lossless, std::shared_ptr<const std::vector<std::uint8_t>> iccProfile) {
  return std::make_unique<WebpRowEncoder>(file, width, height, alpha, quality, lossless,
                                          std::move(iccProfile));
}

void WriteWebp(const Bitmap& picture, const std::string& path, int quality, bool lossless,
               const std::uint8_t* alpha) {
  // Checked here as well as in the stream form, because opening the output comes in between.
  RefuseForWebp(picture, quality);
  OutputFile file(path);
  WriteWebp(picture, file.Stream(), quality, lossless, alpha);
  // Reached only when encoding and writing succeeded; a failure leaves the output uncommitted.
  file.Commit();
}

}  // namespace jx::platform
