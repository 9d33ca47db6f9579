#include "join/PartWriter.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <vector>

#include "colour/cPalette.h"
#include "imaging/BitmapFileWriter.h"
#include "imaging/BitmapInfoHeader.h"
#include "imaging/cDIBSection.h"
#include "join/PathNames.h"
#include "join/WriteCanvasFile.h"
#include "platform/files/StagedFile.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/GifBandWriter.h"
#include "platform/picture/GifEncoder.h"
#include "platform/picture/JpegBandWriter.h"
#include "platform/picture/PngBandWriter.h"
#include "platform/surface/BlockCopy.h"
#include "platform/surface/NearestColour.h"

namespace jx {

int BitsOf(OutputColourDepth depth) {
  switch (depth) {
    case Depth1Bit:
      return 1;
    case Depth4Bit:
      return 4;
    case Depth8Bit:
      return 8;
    default:
      return 24;
  }
}

namespace {

// The colour table of a depth below 24 bits, as the bitmap writer gives it (the halftone
// palette at 8 bits).
std::vector<platform::RgbQuad> TableOf(OutputColourDepth depth) {
  std::unique_ptr<cPalette> none;
  return ColourTableFor(depth, none);
}

// A pixel of a GIF with transparency is transparent below half opacity.
constexpr std::uint8_t kHalfOpaque = 128;

// A GIF table with one entry kept for transparent pixels, and that entry.
struct TransparentTable {
  std::vector<platform::RgbQuad> table;
  int index = 0;
};

// The depth's table with the transparent entry after its colours: 2 or 16 colours double to
// 4 or 32 entries (a GIF table holds a power of two). The 256 of 8 bits are full, but the
// halftone table fills only its first 125 and repeats black after them, and nearest matching
// takes the first of equal colours, so no opaque pixel reaches its last entry: that one.
TransparentTable WithTransparentEntry(std::vector<platform::RgbQuad> table) {
  if (table.size() >= 256) {
    // Only a repeated colour may be given up.
    if (std::find(table.begin(), table.begin() + 255, table[255]) == table.begin() + 255) {
      Raise(err::kInvalidCall);
    }
    return {std::move(table), 255};
  }
  const int index = static_cast<int>(table.size());
  table.resize(table.size() * 2);
  return {std::move(table), index};
}

// Matches rows to a table of 2, 16 or 256 colours, one row at a time: every pixel's match
// depends on that pixel alone, so a band gives what the whole picture would.
class RowMatcher {
 public:
  RowMatcher(std::int32_t width, OutputColourDepth depth)
      : width_(width),
        bits_(BitsOf(depth)),
        table_(TableOf(depth)),
        matcher_(table_),
        indices_(static_cast<std::size_t>(width)) {}

  int Bits() const { return bits_; }
  const std::vector<platform::RgbQuad>& Table() const { return table_; }

  // The row packed at the table's depth into `out` (whose padding stays as it is).
  void Pack(const std::uint8_t* bgr, std::uint8_t* out) {
    matcher_.MatchRow(bgr, width_, indices_.data());
    platform::PackIndices(out, bits_, indices_.data(), width_);
  }
  // A blue-green-red-alpha row as one index a byte, pixels below half opacity at `transparent`.
  void IndexWithAlpha(const std::uint8_t* bgra, std::uint8_t* out, std::uint8_t transparent) {
    bgr_.resize(3 * static_cast<std::size_t>(width_));
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      std::copy_n(bgra + 4 * x, 3, bgr_.data() + 3 * x);
    }
    matcher_.MatchRow(bgr_.data(), width_, out);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      if (bgra[4 * x + 3] < kHalfOpaque) out[x] = transparent;
    }
  }
  // The row with each pixel replaced by its table colour, blue-green-red.
  void Recolour(const std::uint8_t* bgr, std::uint8_t* out) {
    matcher_.MatchRow(bgr, width_, indices_.data());
    for (std::int32_t x = 0; x < width_; ++x, out += 3) {
      const platform::RgbQuad& q = table_[indices_[static_cast<std::size_t>(x)]];
      out[0] = q.blue, out[1] = q.green, out[2] = q.red;
    }
  }

 private:
  std::int32_t width_;
  int bits_;
  std::vector<platform::RgbQuad> table_;
  platform::NearestColourMatcher matcher_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> bgr_;  // a row with alpha without it
};

// The staged file for a part's target. A failure to make it is told in the system's words.
std::unique_ptr<platform::StagedFile> Stage(const std::string& target, WriteStage stage) {
  try {
    return std::make_unique<platform::StagedFile>(target);
  } catch (const std::system_error& e) {
    throw PartWriteFailure{stage, platform::WriteFailureError(e.code().value(), target)};
  }
}

void CommitStaged(platform::StagedFile& file, WriteStage stage) {
  try {
    file.Commit();
  } catch (const std::system_error& e) {
    throw PartWriteFailure{stage, platform::WriteFailureError(e.code().value(), file.Target())};
  }
}

// Runs `body` at `stage`; a failure that a write of `file` caused is told in the system's
// words, whatever the encoder made of it.
template <typename F>
void Writing(const std::unique_ptr<platform::StagedFile>& file, WriteStage stage, F&& body) {
  try {
    AtStage(stage, std::forward<F>(body));
  } catch (const PartWriteFailure& f) {
    if (!file || file->WriteError() == 0) throw;
    throw PartWriteFailure{f.stage,
                           platform::WriteFailureError(file->WriteError(), file->Target())};
  }
}

// A bitmap file whose rows go straight to their places: bottom-up, so each band is written
// where it belongs with one positioned write, and the file's size is known from the start.
class BitmapPartWriter final : public PartWriter {
 public:
  BitmapPartWriter(OutputColourDepth depth, std::int32_t width, std::int32_t height,
                   const std::string& target)
      : height_(height) {
    AtStage(WriteStage::kSave, [&] {
      bits_ = BitsOf(depth);
      if (bits_ != 24) matcher_ = std::make_unique<RowMatcher>(width, depth);
      const std::int64_t row = platform::Bitmap::RowBytes(width, bits_);
      if (row < 0) Raise(err::kOverflow);
      stride_ = row;
      BitmapInfoHeader header;
      header.biSize = 40;
      header.biWidth = width;
      header.biHeight = height;
      header.biPlanes = 1;
      header.biBitCount = static_cast<std::uint16_t>(bits_);
      header.biSizeImage =
          static_cast<std::uint32_t>(CheckedMul(static_cast<std::int32_t>(row), height));
      const auto info = header.Bytes();
      std::vector<std::uint8_t> head(14);
      head.insert(head.end(), info.begin(), info.end());
      if (matcher_) {
        for (const auto& q : matcher_->Table())
          head.insert(head.end(), {q.blue, q.green, q.red, 0});
      }
      dataStart_ = static_cast<std::int32_t>(head.size());
      const std::int32_t fileSize =
          CheckedAdd(dataStart_, static_cast<std::int32_t>(header.biSizeImage));
      const auto fileHeader = BitmapFileHeader(static_cast<std::uint32_t>(fileSize),
                                               static_cast<std::uint32_t>(dataStart_));
      std::copy(fileHeader.begin(), fileHeader.end(), head.begin());
      file_ = Stage(target, WriteStage::kSave);
      Put(head.data(), head.size(), 0);
      if (matcher_) packed_.resize(static_cast<std::size_t>(stride_));
    });
  }

  void Write(const Band& band) override {
    const std::int64_t bottom = height_ - (band.Top() + band.Count());  // file row of its last row
    const std::int64_t offset = dataStart_ + bottom * stride_;
    if (!matcher_) {
      Put(band.FileBytes(), static_cast<std::size_t>(band.Stride() * band.Count()), offset);
      return;
    }
    packed_.assign(static_cast<std::size_t>(stride_ * band.Count()), 0);
    for (std::int32_t i = 0; i < band.Count(); ++i) {
      const std::int32_t fileRow = band.Count() - 1 - i;
      matcher_->Pack(band.Rows()[i], packed_.data() + static_cast<std::size_t>(fileRow * stride_));
    }
    Put(packed_.data(), packed_.size(), offset);
  }

  void Finish() override {
    // What is left is the file: a part whose commit waits holds no more than that.
    packed_ = {};
    matcher_.reset();
  }

  void Commit() override { CommitStaged(*file_, WriteStage::kSave); }

 private:
  void Put(const std::uint8_t* data, std::size_t size, std::int64_t offset) {
    while (size > 0) {
      const ssize_t n = ::pwrite(file_->Descriptor(), data, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        file_->NoteWriteError(n < 0 ? errno : ENOSPC);
        throw PartWriteFailure{WriteStage::kSave,
                               platform::WriteFailureError(file_->WriteError(), file_->Target())};
      }
      data += n, size -= static_cast<std::size_t>(n), offset += n;
    }
  }

  std::int32_t height_;
  int bits_ = 24;
  std::int64_t stride_ = 0;
  std::int32_t dataStart_ = 0;
  std::unique_ptr<RowMatcher> matcher_;
  std::unique_ptr<platform::StagedFile> file_;
  std::vector<std::uint8_t> packed_;
};

// JPEG, PNG and GIF encoded as the bands arrive, with the colours matched to the depth's table
// first below 24 bits: a JPEG takes the matched colours, PNG and GIF the indices (a GIF with
// alpha one index a byte, its transparent pixels at the table's transparent entry).
template <typename Encoder>
class EncodedPartWriter final : public PartWriter {
 public:
  EncodedPartWriter(const PartFormat& format, std::int32_t width, std::int32_t height,
                    const std::string& target)
      : jpeg_(format.kind == OutputKind::kJpeg),
        alpha_(format.alpha && format.kind == OutputKind::kGif) {
    AtStage(WriteStage::kSave, [&] {
      if (format.depth != Depth24Bit) {
        matcher_ = std::make_unique<RowMatcher>(width, format.depth);
        const std::int64_t row = jpeg_ || alpha_
                                     ? std::int64_t{width} * (jpeg_ ? 3 : 1)
                                     : platform::Bitmap::RowBytes(width, matcher_->Bits());
        if (row < 0) Raise(err::kOverflow);
        scratch_.resize(static_cast<std::size_t>(row));
      }
    });
    file_ = Stage(target, WriteStage::kEncode);
    AtStage(WriteStage::kEncode, [&] { encoder_ = MakeEncoder(format, width, height); });
  }

  void Write(const Band& band) override {
    Writing(file_, WriteStage::kEncode, [&] {
      if (!matcher_) {
        encoder_->Write(band.Rows(), band.Count());
        return;
      }
      for (std::int32_t i = 0; i < band.Count(); ++i) {
        std::fill(scratch_.begin(), scratch_.end(), 0);
        if (jpeg_) {
          matcher_->Recolour(band.Rows()[i], scratch_.data());
        } else if (alpha_) {
          matcher_->IndexWithAlpha(band.Rows()[i], scratch_.data(),
                                   static_cast<std::uint8_t>(transparent_));
        } else {
          matcher_->Pack(band.Rows()[i], scratch_.data());
        }
        const std::uint8_t* row = scratch_.data();
        encoder_->Write(&row, 1);
      }
    });
  }

  void Finish() override {
    Writing(file_, WriteStage::kEncode, [&] { encoder_->Finish(); });
    // What is left is the file: a part whose commit waits holds no more than that.
    encoder_.reset();
    matcher_.reset();
    scratch_ = {};
  }

  void Commit() override { CommitStaged(*file_, WriteStage::kEncode); }

 private:
  std::unique_ptr<Encoder> MakeEncoder(const PartFormat& format, std::int32_t width,
                                       std::int32_t height);

  bool jpeg_;
  bool alpha_;
  int transparent_ = -1;
  std::unique_ptr<RowMatcher> matcher_;
  std::vector<std::uint8_t> scratch_;
  std::unique_ptr<platform::StagedFile> file_;
  std::unique_ptr<Encoder> encoder_;
};

template <>
std::unique_ptr<platform::JpegBandWriter> EncodedPartWriter<platform::JpegBandWriter>::MakeEncoder(
    const PartFormat& format, std::int32_t width, std::int32_t height) {
  return std::make_unique<platform::JpegBandWriter>(file_->Stream(), width, height, format.quality);
}

template <>
std::unique_ptr<platform::PngBandWriter> EncodedPartWriter<platform::PngBandWriter>::MakeEncoder(
    const PartFormat& format, std::int32_t width, std::int32_t height) {
  const int bits = matcher_ ? matcher_->Bits() : (format.alpha ? 32 : 24);
  return std::make_unique<platform::PngBandWriter>(
      file_->Stream(), width, height, bits,
      matcher_ ? matcher_->Table() : std::vector<platform::RgbQuad>{},
      platform::PngWriterThreads());
}

template <>
std::unique_ptr<platform::GifBandWriter> EncodedPartWriter<platform::GifBandWriter>::MakeEncoder(
    const PartFormat&, std::int32_t width, std::int32_t height) {
  if (alpha_) {
    TransparentTable t = WithTransparentEntry(matcher_->Table());
    transparent_ = t.index;
    return std::make_unique<platform::GifBandWriter>(file_->Stream(), width, height, 8, t.table,
                                                     t.index);
  }
  return std::make_unique<platform::GifBandWriter>(file_->Stream(), width, height, matcher_->Bits(),
                                                   matcher_->Table());
}

// A part held whole, then written as the canvas writer writes it (a GIF at 24 bits first takes
// an optimal palette of all its pixels). With alpha, the alpha is held beside the canvas.
class HeldPartWriter final : public PartWriter {
 public:
  HeldPartWriter(const PartFormat& format, std::int32_t width, std::int32_t height,
                 const std::string& target)
      : format_(format), target_(target) {
    AtStage(WriteStage::kSave, [&] {
      if (!canvas_.Create(width, height) || canvas_.DIBSectionBitsPtr() == nullptr) {
        Raise(err::kOutOfMemory);
      }
      if (format.alpha) {
        try {
          alpha_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        } catch (const std::bad_alloc&) {
          Raise(err::kOutOfMemory);
        }
      }
    });
  }

  void Write(const Band& band) override {
    const auto width = static_cast<std::size_t>(band.Width());
    platform::Bitmap& dib = *canvas_.Dib();
    for (std::int32_t i = 0; i < band.Count(); ++i) {
      if (alpha_.empty()) {
        std::copy_n(band.Rows()[i], width * 3, dib.TopRow(band.Top() + i));
        continue;
      }
      const std::uint8_t* in = band.Rows()[i];
      std::uint8_t* out = dib.TopRow(band.Top() + i);
      std::uint8_t* a = alpha_.data() + static_cast<std::size_t>(band.Top() + i) * width;
      for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        a[x] = in[3];
      }
    }
  }

  void Finish() override {
    if (!alpha_.empty()) {
      format_.kind == OutputKind::kGif ? FinishGifWithAlpha() : FinishWebpWithAlpha();
      return;
    }
    std::unique_ptr<platform::Bitmap> matched;
    AtStage(WriteStage::kSave,
            [&] { matched = MatchCanvasColours(canvas_, saver_, format_.depth, format_.kind); });
    Writing(file_, WriteStage::kEncode, [&] {
      std::FILE* out = Begin();
      const platform::Bitmap* picture = canvas_.Dib();
      if (picture == nullptr) Raise(err::kOutOfMemory);
      if (format_.kind == OutputKind::kGif) {
        platform::WriteGif(*matched, out);
      } else {
        platform::WriteWebp(*picture, out, format_.quality, format_.lossless);
      }
    });
    LetGo();
  }

  void Commit() override { CommitStaged(*file_, WriteStage::kEncode); }

 private:
  // Pixels that will be transparent take the colour of the opaque pixel before them (the first
  // opaque one at the start), so the palette is spent on colours that show.
  void ConcealTransparent() {
    platform::Bitmap& dib = *canvas_.Dib();
    const auto width = static_cast<std::size_t>(dib.Width());
    const auto first =
        std::find_if(alpha_.begin(), alpha_.end(), [](std::uint8_t a) { return a >= kHalfOpaque; });
    if (first == alpha_.end()) return;
    const auto at = static_cast<std::size_t>(first - alpha_.begin());
    std::array<std::uint8_t, 3> last{};
    std::copy_n(dib.TopRow(static_cast<std::int32_t>(at / width)) + 3 * (at % width), 3,
                last.begin());
    for (std::int32_t y = 0; y < dib.Height(); ++y) {
      std::uint8_t* p = dib.TopRow(y);
      const std::uint8_t* a = alpha_.data() + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x, p += 3) {
        if (a[x] >= kHalfOpaque) {
          std::copy_n(p, 3, last.begin());
        } else {
          std::copy_n(last.begin(), 3, p);
        }
      }
    }
  }

  void FinishGifWithAlpha() {
    std::unique_ptr<platform::Bitmap> matched;
    // An 8-bit picture on at most 236 optimal colours (or the halftone table's 125): its last
    // entry is free for the transparent pixels.
    constexpr int kTransparent = 255;
    AtStage(WriteStage::kSave, [&] {
      ConcealTransparent();
      matched = MatchCanvasColours(canvas_, saver_, format_.depth, format_.kind);
      if (!matched || matched->BitCount() != 8) Raise(err::kOutOfMemory);
      const auto width = static_cast<std::size_t>(matched->Width());
      for (std::int32_t y = 0; y < matched->Height(); ++y) {
        std::uint8_t* row = matched->TopRow(y);
        const std::uint8_t* a = alpha_.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
          if (a[x] < kHalfOpaque) row[x] = kTransparent;
        }
      }
    });
    Writing(file_, WriteStage::kEncode,
            [&] { platform::WriteGif(*matched, Begin(), kTransparent); });
    LetGo();
  }

  void FinishWebpWithAlpha() {
    // The colours matched to the run's depth as without alpha; the alpha goes as it is.
    AtStage(WriteStage::kSave,
            [&] { MatchCanvasColours(canvas_, saver_, format_.depth, format_.kind); });
    Writing(file_, WriteStage::kEncode, [&] {
      const platform::Bitmap* picture = canvas_.Dib();
      if (picture == nullptr) Raise(err::kOutOfMemory);
      platform::WriteWebp(*picture, Begin(), format_.quality, format_.lossless, alpha_.data());
    });
    LetGo();
  }

  // The file, staged once the picture is ready for its encoder.
  std::FILE* Begin() {
    file_ = Stage(target_, WriteStage::kEncode);
    return file_->Stream();
  }

  // The picture is in the file: a part whose commit waits holds no more than that.
  void LetGo() {
    canvas_.ClearUp();
    alpha_ = {};
  }

  PartFormat format_;
  std::string target_;
  cDIBSection canvas_;
  cDIBSectionSave saver_;
  std::vector<std::uint8_t> alpha_;  // with alpha: one byte a pixel, top row first
  std::unique_ptr<platform::StagedFile> file_;
};

}  // namespace

bool HoldsWholePart(const PartFormat& format) {
  return (format.kind == OutputKind::kGif && format.depth == Depth24Bit) ||
         format.kind == OutputKind::kWebp;
}

std::unique_ptr<PartWriter> MakePartWriter(const PartFormat& format, std::int32_t width,
                                           std::int32_t height, const std::string& target) {
  if (HoldsWholePart(format)) {
    return std::make_unique<HeldPartWriter>(format, width, height, target);
  }
  switch (format.kind) {
    case OutputKind::kBitmap:
      return std::make_unique<BitmapPartWriter>(format.depth, width, height, target);
    case OutputKind::kJpeg:
      return std::make_unique<EncodedPartWriter<platform::JpegBandWriter>>(format, width, height,
                                                                           target);
    case OutputKind::kPng:
      return std::make_unique<EncodedPartWriter<platform::PngBandWriter>>(format, width, height,
                                                                          target);
    case OutputKind::kGif:
      return std::make_unique<EncodedPartWriter<platform::GifBandWriter>>(format, width, height,
                                                                          target);
    case OutputKind::kWebp:
      break;  // held whole
  }
  return nullptr;
}

}  // namespace jx
