#include "platform/rows/PictureRows.h"

#include <cstring>
#include <optional>

#include "platform/core/RuntimeError.h"
#include "platform/picture/PictureFile.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

void CountedRows::Read(std::uint8_t* const* rows, std::int32_t count) {
  if (count < 0 || count > info_.height - next_) Raise(err::kInvalidCall);
  ReadNext(rows, count);
  next_ += count;
}

namespace {

// Rows decoded as they are asked for, through the one source (and so one descriptor) opened.
// The reader's errors become the numbered errors naming the file.
class DecodedPictureRows final : public CountedRows {
 public:
  DecodedPictureRows(std::unique_ptr<ByteSource> source, std::string name, PictureInfo info,
                     std::unique_ptr<PictureReader> reader, std::unique_ptr<PictureRows> decoded)
      : CountedRows(info, decoded->PixelBytes()),
        source_(std::move(source)),
        name_(std::move(name)),
        reader_(std::move(reader)),
        decoded_(std::move(decoded)) {}

 private:
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    // A decoder that failed half-way is in no state to go on.
    if (failure_) throw *failure_;
    try {
      WithPictureErrors(name_, [&] { decoded_->Read(rows, count); });
    } catch (const RuntimeError& e) {
      failure_ = e;
      throw;
    }
  }

  // Declared in the order they depend on each other: each outlives the ones after it.
  std::unique_ptr<ByteSource> source_;
  std::string name_;
  std::unique_ptr<PictureReader> reader_;
  std::unique_ptr<PictureRows> decoded_;
  std::optional<RuntimeError> failure_;
};

std::unique_ptr<PictureRows> OpenSource(std::unique_ptr<ByteSource> source, const std::string& name,
                                        const PictureReading& reading) {
  return WithPictureErrors(name, [&]() -> std::unique_ptr<PictureRows> {
    const std::uint64_t start = source->Position();
    // The probe's reader gives bitsPerPixel as ProbePicture does; a second reader decodes.
    auto probe = MakePictureReader(*source, reading);
    if (!probe) FailInvalidPicture();
    const PictureInfo info = probe->ReadInfo();
    probe.reset();
    if (!source->Seek(start)) FailInvalidPicture();
    auto reader = MakePictureReader(*source, reading);
    if (!reader) FailInvalidPicture();
    auto decoded = reader->StartRows();
    if (decoded->Info().width != info.width || decoded->Info().height != info.height) {
      FailInvalidPicture();
    }
    return std::make_unique<DecodedPictureRows>(std::move(source), name, info, std::move(reader),
                                                std::move(decoded));
  });
}

// Rows served from a picture decoded whole.
class HeldPictureRows final : public CountedRows {
 public:
  explicit HeldPictureRows(std::unique_ptr<Bitmap> picture)
      : CountedRows({picture->Width(), picture->Height(), picture->BitCount()},
                    picture->BitCount() / 8),
        picture_(std::move(picture)) {}

 private:
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    const std::size_t bytes =
        static_cast<std::size_t>(Info().width) * static_cast<std::size_t>(PixelBytes());
    const std::int32_t first = RowsRead();
    for (std::int32_t i = 0; i < count; ++i)
      std::memcpy(rows[i], picture_->TopRow(first + i), bytes);
  }

  std::unique_ptr<Bitmap> picture_;
};

}  // namespace

std::unique_ptr<PictureRows> HeldRows(std::unique_ptr<Bitmap> picture) {
  if (!picture || (picture->BitCount() != 24 && picture->BitCount() != 32)) {
    Raise(err::kInvalidCall);
  }
  return std::make_unique<HeldPictureRows>(std::move(picture));
}

std::unique_ptr<PictureRows> Open(const std::string& path, const PictureReading& reading) {
  std::string name = PictureDisplayName(path);
  auto file = OpenPictureFile(path, name);
  return OpenSource(std::move(file), name, reading);
}

std::unique_ptr<PictureRows> Open(const std::uint8_t* data, std::size_t size,
                                  const std::string& name, const PictureReading& reading) {
  return OpenSource(std::make_unique<MemorySource>(data, size), name, reading);
}

}  // namespace jx::platform
