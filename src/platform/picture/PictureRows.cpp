/*
 * Serves a picture row by row from a bitmap decoded whole. The open functions decode everything up
 * front, so damaged data raises there and Read only copies. The object owns the bitmap and moves
 * down through it once.
 */
#include "platform/picture/PictureRows.h"

#include <cstring>

#include "platform/core/RuntimeError.h"

namespace jx::platform {

namespace {

// Rows served from a picture decoded whole.
class HeldPictureRows final : public PictureRows {
 public:
  explicit HeldPictureRows(std::unique_ptr<Bitmap> picture) : picture_(std::move(picture)) {
    info_ = {picture_->Width(), picture_->Height(), 24};
  }
  const PictureInfo& Info() const override { return info_; }
  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    // Compared with the rows left, so that no sum can overflow; a refused call copies nothing and
    // leaves the position alone. With 8 of 10 rows read, a count of 3 exceeds the 2 left.
    if (count < 0 || count > info_.height - next_) Raise(err::kInvalidCall);
    const std::size_t bytes = static_cast<std::size_t>(info_.width) * 3;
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
  // Checked before construction, because the constructor reads the picture's size and Read copies
  // 3 bytes a pixel.
  if (!picture || picture->BitCount() != 24) Raise(err::kInvalidCall);
  return std::make_unique<HeldPictureRows>(std::move(picture));
}

std::unique_ptr<PictureRows> OpenPictureRows(const std::string& path) {
  return std::make_unique<HeldPictureRows>(LoadPicture(path));
}

std::unique_ptr<PictureRows> OpenPictureRowsData(const std::uint8_t* data, std::size_t size,
                                                 const std::string& name) {
  return std::make_unique<HeldPictureRows>(LoadPictureData(data, size, name));
}

}  // namespace jx::platform
