/*
 * Writes an uncompressed bottom-up bitmap from rows that arrive top first. The constructor fixes
 * the layout and writes headers and palette at offset 0; each Write then counts back from the
 * picture's end to find its batch's offset. Finish accepts the picture only once every row has
 * been given. All output passes through one positioned-write loop, which records a failure on the
 * staged file before throwing.
 */
#include "platform/formats/bmp/BmpWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/core/RuntimeError.h"
#include "platform/files/StagedFile.h"
#include "platform/formats/bmp/BitmapInfoHeader.h"

namespace jx::platform {

namespace {

class BitmapRowEncoder final : public RowEncoder {
 public:
  BitmapRowEncoder(StagedFile& file, std::int32_t width, std::int32_t height, int bits,
                   const std::vector<RgbQuad>& table)
      : file_(file), height_(height) {
    const std::int64_t row = Bitmap::RowBytes(width, bits);
    if (row < 0 || width <= 0 || height <= 0) Raise(err::kOverflow);
    stride_ = row;
    BitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bits);
    // The checked product and the checked sum below keep the whole file's size within 32 signed
    // bits.
    header.biSizeImage =
        static_cast<std::uint32_t>(CheckedMul(static_cast<std::int32_t>(row), height));
    const auto info = header.Bytes();
    // Fourteen bytes are held free for the file header, which can be filled in only after the
    // palette has settled where the pixels start.
    std::vector<std::uint8_t> head(14);
    head.insert(head.end(), info.begin(), info.end());
    if (bits != 24) {
      for (const auto& q : table) head.insert(head.end(), {q.blue, q.green, q.red, 0});
    }
    dataStart_ = static_cast<std::int32_t>(head.size());
    const std::int32_t fileSize =
        CheckedAdd(dataStart_, static_cast<std::int32_t>(header.biSizeImage));
    const auto fileHeader = BitmapFileHeader(static_cast<std::uint32_t>(fileSize),
                                             static_cast<std::uint32_t>(dataStart_));
    std::copy(fileHeader.begin(), fileHeader.end(), head.begin());
    Put(head.data(), head.size(), 0);
  }

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    if (count <= 0) return;
    if (count > height_ - next_) Raise(err::kInvalidCall);
    // With height 10 and no rows written, a batch of 4 gets bottom = 6 and fills file rows 6 to 9.
    const std::int64_t bottom = height_ - (next_ + count);  // file row of the last row given
    const std::int64_t offset = dataStart_ + bottom * stride_;
    next_ += count;
    // Rows that already lie bottom-up in one block, as a band's do, go as they are.
    bool inPlace = true;
    // Each row must lie exactly i strides below rows[0] in memory; the last row then starts the
    // block. A single row passes without a test.
    for (std::int32_t i = 1; i < count && inPlace; ++i) {
      inPlace =
          reinterpret_cast<std::uintptr_t>(rows[0]) - reinterpret_cast<std::uintptr_t>(rows[i]) ==
          static_cast<std::uintptr_t>(i * stride_);
    }
    if (inPlace) {
      Put(rows[count - 1], static_cast<std::size_t>(stride_ * count), offset);
      return;
    }
    block_.resize(static_cast<std::size_t>(stride_ * count));
    for (std::int32_t i = 0; i < count; ++i) {
      std::copy_n(rows[i], stride_, block_.data() + (count - 1 - i) * stride_);
    }
    Put(block_.data(), block_.size(), offset);
  }

  void Finish() override {
    if (next_ != height_) Raise(err::kInvalidCall);
    block_ = {};
  }

 private:
  void Put(const std::uint8_t* data, std::size_t size, std::int64_t offset) {
    while (size > 0) {
      const ssize_t n = ::pwrite(file_.Descriptor(), data, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of zero bytes sets no errno, so it is reported as a full disk; otherwise the
        // loop would never end.
        const int code = n < 0 ? errno : ENOSPC;
        file_.NoteWriteError(code);
        throw std::system_error(code, std::generic_category());
      }
      // A write may take only part of the data, so the rest goes out in the next round.
      data += n, size -= static_cast<std::size_t>(n), offset += n;
    }
  }

  StagedFile& file_;
  std::int32_t height_;
  std::int64_t stride_ = 0;
  std::int32_t dataStart_ = 0;
  std::int32_t next_ = 0;  // rows written
  std::vector<std::uint8_t> block_;
};

}  // namespace

std::unique_ptr<RowEncoder> MakeBmpRowEncoder(StagedFile& file, std::int32_t width,
                                              std::int32_t height, int bits,
                                              const std::vector<RgbQuad>& table) {
  return std::make_unique<BitmapRowEncoder>(file, width, height, bits, table);
}

}  // namespace jx::platform
