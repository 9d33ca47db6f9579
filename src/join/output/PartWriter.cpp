#include "join/output/PartWriter.h"

#include <algorithm>
#include <vector>

#include "colour/cDIBSectionSave.h"
#include "colour/cPalette.h"
#include "platform/files/StagedFile.h"
#include "platform/surface/BlockCopy.h"
#include "platform/surface/NearestColour.h"

namespace jx {

namespace {

// The colour table of a part below 24 bits, as the bitmap writer gives it: the run's own
// colours, or the depth's table (the halftone palette at 8 bits).
std::vector<platform::RgbQuad> TableOf(const PartFormat& format) {
  std::unique_ptr<cPalette> none;
  return ColourTableFor(format.depth, none, format.table);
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
  RowMatcher(std::int32_t width, const PartFormat& format)
      : width_(width),
        bits_(BitsOf(format.depth)),
        table_(TableOf(format)),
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
    WithoutAlpha(bgra);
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
  // The same of a blue-green-red-alpha row, each pixel keeping its alpha.
  void RecolourWithAlpha(const std::uint8_t* bgra, std::uint8_t* out) {
    WithoutAlpha(bgra);
    matcher_.MatchRow(bgr_.data(), width_, indices_.data());
    for (std::int32_t x = 0; x < width_; ++x, out += 4, bgra += 4) {
      const platform::RgbQuad& q = table_[indices_[static_cast<std::size_t>(x)]];
      out[0] = q.blue, out[1] = q.green, out[2] = q.red, out[3] = bgra[3];
    }
  }

 private:
  void WithoutAlpha(const std::uint8_t* bgra) {
    bgr_.resize(3 * static_cast<std::size_t>(width_));
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      std::copy_n(bgra + 4 * x, 3, bgr_.data() + 3 * x);
    }
  }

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
    const int code = e.code().value();
    throw PartWriteFailure{stage, target == platform::kStandardOutputTarget
                                      ? platform::TemporaryFolderError(code)
                                      : platform::WriteFailureError(code, target)};
  }
}

void CommitStaged(platform::StagedFile& file, WriteStage stage) {
  try {
    file.Commit();
  } catch (const std::system_error& e) {
    throw PartWriteFailure{stage, file.FailureError(e.code().value())};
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
    throw PartWriteFailure{f.stage, file->FailureError(file->WriteError())};
  }
}

// A part whose rows go to the format's encoder as the bands arrive. Below 24 bits the colours
// are matched to the depth's table first, and the encoder takes what the format stores: the
// indices packed at the depth, the indices one a byte with the transparent pixels at the
// table's transparent entry, or the table's colours at full colour. A format that holds the
// whole part (see HoldsWholePart) takes its memory when the writer is made.
class EncodedPartWriter final : public PartWriter {
 public:
  EncodedPartWriter(const PartFormat& format, std::int32_t width, std::int32_t height,
                    const std::string& target)
      : facts_(FactsOf(format.kind)),
        stage_(facts_.writtenWhenSaved ? WriteStage::kSave : WriteStage::kEncode) {
    std::vector<platform::RgbQuad> table;
    int bits = format.alpha ? 32 : 24;
    int transparent = -1;
    AtStage(WriteStage::kSave, [&] {
      if (format.depth == Depth24Bit) return;
      matcher_ = std::make_unique<RowMatcher>(width, format);
      std::int64_t row = 0;
      if (format.alpha && facts_.alpha == AlphaStore::kTransparentEntry) {
        form_ = Form::kIndexedWithAlpha;
        TransparentTable t = WithTransparentEntry(matcher_->Table());
        table = std::move(t.table);
        transparent_ = transparent = t.index;
        bits = 8;
        row = width;
      } else if (facts_.paletteRows == PaletteRows::kMatchedColours) {
        form_ = format.alpha ? Form::kRecolouredWithAlpha : Form::kRecoloured;
        row = std::int64_t{width} * (format.alpha ? 4 : 3);
      } else {
        form_ = Form::kPacked;
        table = matcher_->Table();
        bits = matcher_->Bits();
        row = platform::Bitmap::RowBytes(width, bits);
      }
      if (row < 0) Raise(err::kOverflow);
      rowBytes_ = static_cast<std::size_t>(row);
    });
    file_ = Stage(target, stage_);
    EncoderSetup setup{*file_,           width,
                       height,           bits,
                       std::move(table), transparent,
                       format.depth,     format.quality,
                       format.lossless,  format.iccProfile,
                       format.threads};
    // A held part's memory is taken before the picture is drawn, as the picture's is.
    Writing(file_, HoldsWholePart(format) ? WriteStage::kSave : stage_,
            [&] { encoder_ = facts_.makeEncoder(setup); });
  }

  void Write(const Band& band) override {
    Writing(file_, stage_, [&] {
      if (!matcher_) {
        encoder_->Write(band.Rows(), band.Count());
        return;
      }
      const auto count = static_cast<std::size_t>(band.Count());
      scratch_.assign(rowBytes_ * count, 0);
      rows_.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = band.Rows()[i];
        std::uint8_t* out = scratch_.data() + i * rowBytes_;
        rows_[i] = out;
        switch (form_) {
          case Form::kPacked:
            matcher_->Pack(in, out);
            break;
          case Form::kIndexedWithAlpha:
            matcher_->IndexWithAlpha(in, out, static_cast<std::uint8_t>(transparent_));
            break;
          case Form::kRecoloured:
            matcher_->Recolour(in, out);
            break;
          case Form::kRecolouredWithAlpha:
            matcher_->RecolourWithAlpha(in, out);
            break;
        }
      }
      encoder_->Write(rows_.data(), band.Count());
    });
  }

  void Finish() override {
    Writing(file_, stage_, [&] { encoder_->Finish(); });
    // What is left is the file: a part whose commit waits holds no more than that.
    encoder_.reset();
    matcher_.reset();
    scratch_ = {};
    rows_ = {};
  }

  void Commit() override { CommitStaged(*file_, stage_); }

 private:
  // What the encoder takes below 24 bits.
  enum class Form { kPacked, kIndexedWithAlpha, kRecoloured, kRecolouredWithAlpha };

  const OutputFormatFacts& facts_;
  WriteStage stage_;
  Form form_ = Form::kPacked;
  int transparent_ = -1;
  std::size_t rowBytes_ = 0;
  std::unique_ptr<RowMatcher> matcher_;
  std::vector<std::uint8_t> scratch_;  // a band's rows as the encoder takes them
  std::vector<const std::uint8_t*> rows_;
  std::unique_ptr<platform::StagedFile> file_;
  std::unique_ptr<platform::RowEncoder> encoder_;
};

}  // namespace

bool HoldsWholePart(const PartFormat& format) {
  const Holding holding = FactsOf(format.kind).holding;
  return holding == Holding::kWhole ||
         (holding == Holding::kWholeAt24Bits && format.depth == Depth24Bit);
}

std::unique_ptr<PartWriter> MakePartWriter(const PartFormat& format, std::int32_t width,
                                           std::int32_t height, const std::string& target) {
  return std::make_unique<EncodedPartWriter>(format, width, height, target);
}

}  // namespace jx
