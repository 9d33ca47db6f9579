#include "platform/formats/png/PngBandWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/compress/ParallelDeflate.h"
#include "platform/formats/png/PngRowFilter.h"
#include "platform/picture/Encoders.h"

namespace jx::platform {

namespace {

// zlib level 3: on photographs less than half the time of the default level 6 for about 2 %
// more bytes. Filtered rows are deflated with Z_FILTERED as libpng does (at this level zlib
// treats it as the default strategy).
constexpr int kLevel = 3;
// The filtered bytes a block aims at: large enough that the flush and the fresh statistics at
// each block's edge cost little, small enough that two threads get work on a small picture.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kWindow = 32 * 1024;
// A chunk holds under 2^31 bytes.
constexpr std::size_t kLargestChunk = std::size_t{1} << 30;

void Put32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

// The rows of one block as the caller gave them, after the rows before it whose filtered bytes
// make the block's dictionary, and (unless the picture starts there) one more row above those,
// which the first of them is filtered against.
struct BlockRows {
  std::vector<std::uint8_t> bytes;
  std::size_t rows = 0;
  std::size_t contextRows = 0;
  bool abovePresent = false;
};

}  // namespace

class PngBandWriter::Impl {
 public:
  Impl(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
       const std::vector<RgbQuad>& colourTable, int threads,
       const std::vector<std::uint8_t>* iccProfile)
      : file_(file), width_(width), height_(height), bitCount_(bitCount) {
    const bool palette = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (file == nullptr || width <= 0 || height <= 0 || threads < 1 ||
        !(palette || bitCount == 24 || bitCount == 32) ||
        (palette && colourTable.size() != (std::size_t{1} << bitCount))) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    rowBytes_ = palette ? (static_cast<std::size_t>(width) * bitCount + 7) / 8
                        : static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount / 8);
    rowsPerBlock_ = std::max<std::size_t>(1, kBlockSize / (rowBytes_ + 1));
    contextRows_ = (kWindow + rowBytes_) / (rowBytes_ + 1);

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    WriteBytes(kSignature, sizeof kSignature);
    std::uint8_t header[13];
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = static_cast<std::uint8_t>(palette ? bitCount : 8);
    header[9] = palette ? 3 : (bitCount == 32 ? 6 : 2);  // colour type: palette, RGBA or RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, not interlaced
    WriteChunk("IHDR", header, sizeof header);
    if (iccProfile != nullptr && !iccProfile->empty()) WriteProfile(*iccProfile);
    if (palette) {
      std::vector<std::uint8_t> entries;
      for (const RgbQuad& q : colourTable) entries.insert(entries.end(), {q.red, q.green, q.blue});
      WriteChunk("PLTE", entries.data(), entries.size());
    }
    deflate_ = std::make_unique<ParallelDeflate>(
        kLevel, palette ? Z_DEFAULT_STRATEGY : Z_FILTERED, threads,
        [this](const std::uint8_t* data, std::size_t size) {
          // A block of one very wide row may need several chunks.
          do {
            const std::size_t part = std::min(size, kLargestChunk);
            WriteChunk("IDAT", data, part);
            data += part;
            size -= part;
          } while (size > 0);
        });
  }

  void Write(const std::uint8_t* const* rows, std::int32_t count) {
    if (finished_ || count < 0 || count > height_ - written_) {
      RaiseEncoderFailure(encoder_status::kInvalidParameter);
    }
    for (std::int32_t i = 0; i < count; ++i) {
      if (!pending_) StartBlock();
      pending_->bytes.insert(pending_->bytes.end(), rows[i], rows[i] + rowBytes_);
      ++pending_->rows;
      ++written_;
      if (pending_->rows == rowsPerBlock_ || written_ == height_) SendBlock();
    }
  }

  void Finish() {
    if (finished_ || written_ != height_) RaiseEncoderFailure(encoder_status::kInvalidParameter);
    finished_ = true;
    deflate_->Finish();
    WriteChunk("IEND", nullptr, 0);
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
      RaiseEncoderFailure(encoder_status::kWin32Error);
    }
  }

 private:
  void StartBlock() {
    pending_ = std::make_shared<BlockRows>();
    pending_->bytes.reserve(recent_.size() + rowsPerBlock_ * rowBytes_);
    pending_->bytes = recent_;
    pending_->contextRows = recentRows_;
    pending_->abovePresent = recentAbove_;
    if (recentAbove_) --pending_->contextRows;
  }

  void SendBlock() {
    std::shared_ptr<const BlockRows> block = std::move(pending_);
    // Keep the rows the next block's dictionary comes from, and the one above them.
    const std::size_t keep = std::min(static_cast<std::size_t>(written_), contextRows_ + 1);
    recent_.assign(block->bytes.end() - static_cast<std::ptrdiff_t>(keep * rowBytes_),
                   block->bytes.end());
    recentAbove_ = static_cast<std::size_t>(written_) > contextRows_;
    recentRows_ = keep;
    deflate_->Add(
        [this, block](std::vector<std::uint8_t>& window, std::vector<std::uint8_t>& data) {
          FilterBlock(*block, window, data);
        },
        written_ == height_ ? ParallelDeflate::Next::kNothing : ParallelDeflate::Next::kMore);
  }

  // Runs on a worker: filters the rows of `block` into the stream's bytes.
  void FilterBlock(const BlockRows& block, std::vector<std::uint8_t>& window,
                   std::vector<std::uint8_t>& data) const {
    const std::size_t filteredBytes = rowBytes_ + 1;
    window.resize(block.contextRows * filteredBytes);
    data.resize(block.rows * filteredBytes);
    std::vector<std::uint8_t> above(rowBytes_, 0), current(rowBytes_);
    const std::uint8_t* in = block.bytes.data();
    if (block.abovePresent) {
      Prepare(in, above.data());
      in += rowBytes_;
    }
    const std::size_t rows = block.contextRows + block.rows;
    for (std::size_t r = 0; r < rows; ++r, in += rowBytes_) {
      std::uint8_t* out = r < block.contextRows
                              ? window.data() + r * filteredBytes
                              : data.data() + (r - block.contextRows) * filteredBytes;
      Prepare(in, current.data());
      if (bitCount_ >= 24) {
        FilterRowAdaptive(current.data(), above.data(), rowBytes_, bitCount_ / 8, out);
        current.swap(above);
      } else {
        // Palette rows are left unfiltered, as libpng leaves them: filters predict neighbouring
        // values, which indices are not.
        out[0] = 0;
        std::memcpy(out + 1, current.data(), rowBytes_);
      }
    }
  }

  // A row as PNG stores it: red-green-blue(-alpha), or indices with zeros past the last pixel.
  void Prepare(const std::uint8_t* in, std::uint8_t* out) const {
    if (bitCount_ == 32) {
      for (std::size_t x = 0; x < rowBytes_; x += 4) {
        out[x] = in[x + 2];
        out[x + 1] = in[x + 1];
        out[x + 2] = in[x];
        out[x + 3] = in[x + 3];
      }
      return;
    }
    if (bitCount_ == 24) {
      for (std::size_t x = 0; x < rowBytes_; x += 3) {
        out[x] = in[x + 2];
        out[x + 1] = in[x + 1];
        out[x + 2] = in[x];
      }
      return;
    }
    std::memcpy(out, in, rowBytes_);
    const std::size_t usedBits = static_cast<std::size_t>(width_) * bitCount_ % 8;
    if (usedBits != 0) out[rowBytes_ - 1] &= static_cast<std::uint8_t>(0xFF00 >> usedBits);
  }

  // iCCP: the profile's name, its end, the compression method (deflate) and the profile
  // deflated in a zlib stream; before PLTE and IDAT.
  void WriteProfile(const std::vector<std::uint8_t>& profile) {
    static constexpr char kName[] = "ICC profile";
    std::vector<std::uint8_t> data(kName, kName + sizeof kName);  // with its end
    data.push_back(0);
    const std::size_t head = data.size();
    uLongf packed = compressBound(profile.size());
    data.resize(head + packed);
    if (compress2(data.data() + head, &packed, profile.data(), profile.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
      RaiseEncoderFailure(encoder_status::kGenericError);
    }
    data.resize(head + packed);
    if (data.size() > kLargestChunk) RaiseEncoderFailure(encoder_status::kInvalidParameter);
    WriteChunk("iCCP", data.data(), data.size());
  }

  void WriteBytes(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      RaiseEncoderFailure(encoder_status::kWin32Error);
    }
  }

  void WriteChunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    Put32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    WriteBytes(head, sizeof head);
    WriteBytes(data, size);
    WriteBytes(tail, sizeof tail);
  }

  std::FILE* file_;
  std::int32_t width_;
  std::int32_t height_;
  int bitCount_;
  std::size_t rowBytes_ = 0;
  std::size_t rowsPerBlock_ = 0;
  std::size_t contextRows_ = 0;  // rows whose filtered bytes fill a dictionary
  std::shared_ptr<BlockRows> pending_;
  std::vector<std::uint8_t> recent_;  // the last rows sent, as BlockRows::bytes begins
  std::size_t recentRows_ = 0;
  bool recentAbove_ = false;
  // Last: its destruction joins the workers, which read the members above.
  std::unique_ptr<ParallelDeflate> deflate_;
  std::int32_t written_ = 0;
  bool finished_ = false;
};

PngBandWriter::PngBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
                             const std::vector<RgbQuad>& colourTable, int threads,
                             const std::vector<std::uint8_t>* iccProfile) {
  try {
    impl_ = std::make_unique<Impl>(file, width, height, bitCount, colourTable, threads, iccProfile);
  } catch (const std::bad_alloc&) {
    RaiseEncoderFailure(encoder_status::kOutOfMemory);
  }
}

PngBandWriter::~PngBandWriter() = default;

void PngBandWriter::Write(const std::uint8_t* const* rows, std::int32_t count) {
  try {
    impl_->Write(rows, count);
  } catch (const std::bad_alloc&) {
    RaiseEncoderFailure(encoder_status::kOutOfMemory);
  }
}

void PngBandWriter::Finish() {
  try {
    impl_->Finish();
  } catch (const std::bad_alloc&) {
    RaiseEncoderFailure(encoder_status::kOutOfMemory);
  }
}

}  // namespace jx::platform
