#include "platform/rows/PictureRows.h"

#include <cstring>
#include <optional>

#include "platform/core/RuntimeError.h"
#include "platform/picture/PictureFile.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

namespace {

// Rows decoded as they are asked for, through the one source (and so one descriptor) opened.
class DecodedPictureRows final : public PictureRows {
 public:
  DecodedPictureRows(std::unique_ptr<ByteSource> source, std::string name,
                     const RowReading& reading = {})
      : source_(std::move(source)), name_(std::move(name)) {
    ReadLimits limits;
    limits.background = reading.background;
    limits.keepAlpha = reading.keepAlpha;
    limits.cmykToBgr = reading.cmykToBgr;
    WithPictureErrors(name_, [this, &limits] {
      const std::uint64_t start = source_->Position();
      // The probe's reader gives bitsPerPixel as ProbePicture does; a second reader decodes.
      auto probe = MakePictureReader(*source_, limits);
      if (!probe) FailInvalidPicture();
      info_ = probe->ReadInfo();
      probe.reset();
      if (!source_->Seek(start)) FailInvalidPicture();
      reader_ = MakePictureReader(*source_, limits);
      if (!reader_) FailInvalidPicture();
      decoder_ = reader_->StartRows();
      if (decoder_->Width() != info_.width || decoder_->Height() != info_.height) {
        FailInvalidPicture();
      }
    });
  }

  const PictureInfo& Info() const override { return info_; }
  int PixelBytes() const override { return decoder_->PixelBytes(); }

  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    if (count < 0 || count > info_.height - next_) Raise(err::kInvalidCall);
    // A decoder that failed half-way is in no state to go on.
    if (failure_) throw *failure_;
    try {
      WithPictureErrors(name_, [&] { decoder_->Read(rows, count); });
    } catch (const RuntimeError& e) {
      failure_ = e;
      throw;
    }
    next_ += count;
  }

  std::int32_t RowsRead() const override { return next_; }

 private:
  // Declared in the order they depend on each other: each outlives the ones after it.
  std::unique_ptr<ByteSource> source_;
  std::string name_;
  std::unique_ptr<PictureReader> reader_;
  std::unique_ptr<RowDecoder> decoder_;
  PictureInfo info_;
  std::int32_t next_ = 0;
  std::optional<RuntimeError> failure_;
};

// Rows served from a picture decoded whole.
class HeldPictureRows final : public PictureRows {
 public:
  explicit HeldPictureRows(std::unique_ptr<Bitmap> picture) : picture_(std::move(picture)) {
    info_ = {picture_->Width(), picture_->Height(), picture_->BitCount()};
  }
  const PictureInfo& Info() const override { return info_; }
  int PixelBytes() const override { return picture_->BitCount() / 8; }
  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    if (count < 0 || count > info_.height - next_) Raise(err::kInvalidCall);
    const std::size_t bytes =
        static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(PixelBytes());
    for (std::int32_t i = 0; i < count; ++i) std::memcpy(rows[i], picture_->TopRow(next_++), bytes);
  }
  std::int32_t RowsRead() const override { return next_; }

 private:
  std::unique_ptr<Bitmap> picture_;
  PictureInfo info_;
  std::int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<PictureRows> HoldPictureRows(std::unique_ptr<Bitmap> picture) {
  if (!picture || (picture->BitCount() != 24 && picture->BitCount() != 32)) {
    Raise(err::kInvalidCall);
  }
  return std::make_unique<HeldPictureRows>(std::move(picture));
}

std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path) {
  return OpenPictureRows(path, kBackgroundColour);
}

std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path, RgbQuad background) {
  return OpenPictureRows(path, RowReading{background, false, {}});
}

std::unique_ptr<PictureRows> OpenPictureRowsWithAlpha(const std::string& path) {
  return OpenPictureRows(path, RowReading{kBackgroundColour, true, {}});
}

std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path, const RowReading& reading) {
  std::string name = PictureDisplayName(path);
  auto file = OpenPictureFile(path, name);
  return std::make_unique<DecodedPictureRows>(std::move(file), std::move(name), reading);
}

std::unique_ptr<PictureRows> OpenPictureRowsData(const std::uint8_t* data, std::size_t size,
                                                 const std::string& name) {
  return std::make_unique<DecodedPictureRows>(std::make_unique<MemorySource>(data, size), name);
}

}  // namespace jx::platform
