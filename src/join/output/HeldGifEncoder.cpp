#include "join/output/HeldGifEncoder.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "colour/OptimalReduction.h"
#include "colour/cDIBSectionSave.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "join/output/PartWriter.h"
#include "platform/files/StagedFile.h"
#include "platform/surface/HeldMemory.h"

namespace jx {

namespace {

// A pixel of a GIF with transparency is transparent below half opacity.
constexpr std::uint8_t kHalfOpaque = 128;

class HeldGifEncoder final : public platform::RowEncoder {
 public:
  HeldGifEncoder(const EncoderSetup& setup, platform::PalettePictureWriter write)
      : file_(setup.file), write_(write) {
    if (!canvas_.Create(setup.width, setup.height) || canvas_.DIBSectionBitsPtr() == nullptr) {
      Raise(err::kOutOfMemory);
    }
    if (setup.bits == 32) {
      alpha_ = platform::HeldBuffer(static_cast<std::size_t>(setup.width) *
                                    static_cast<std::size_t>(setup.height));
    }
  }

  void Write(const std::uint8_t* const* rows, std::int32_t count) override {
    platform::Bitmap& dib = *canvas_.Dib();
    if (count > dib.Height() - next_) Raise(err::kInvalidCall);
    const auto width = static_cast<std::size_t>(dib.Width());
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      std::uint8_t* a =
          alpha_.empty() ? nullptr : alpha_.data() + static_cast<std::size_t>(next_) * width;
      platform::HoldRow(rows[i], width, dib.TopRow(next_), a);
      if (alpha_.Mapped()) platform::NoteHeldUse(width);
    }
  }

  void Finish() override {
    std::unique_ptr<platform::Bitmap> matched;
    // An 8-bit picture on at most 236 optimal colours (or the halftone table's 125): its last
    // entry is free for the transparent pixels.
    constexpr int kTransparent = 255;
    // The palette is built from every pixel and matched over the whole picture at once.
    const platform::ReleasingPages releasing(Canvas().Mapped() || alpha_.Mapped());
    AtStage(WriteStage::kSave, [&] {
      if (!alpha_.empty()) ConcealTransparent();
      matched = ReduceToGifPalette(canvas_, saver_);
      if (!matched || matched->BitCount() != 8) Raise(err::kOutOfMemory);
      if (alpha_.empty()) return;
      const auto width = static_cast<std::size_t>(matched->Width());
      for (std::int32_t y = 0; y < matched->Height(); ++y) {
        std::uint8_t* row = matched->TopRow(y);
        const std::uint8_t* a = alpha_.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
          if (a[x] < kHalfOpaque) row[x] = kTransparent;
        }
      }
    });
    AtStage(WriteStage::kEncode,
            [&] { write_(*matched, file_, alpha_.empty() ? -1 : kTransparent); });
    // The picture is in the file: an encoder kept until the commit holds no more than that.
    canvas_.ClearUp();
    alpha_ = {};
  }

  platform::Bitmap& Canvas() { return *canvas_.Dib(); }

 private:
  // Pixels that will be transparent take the colour of the opaque pixel before them (the first
  // opaque one at the start), so the palette is spent on colours that show.
  void ConcealTransparent() {
    platform::Bitmap& dib = *canvas_.Dib();
    const auto width = static_cast<std::size_t>(dib.Width());
    const auto first = std::find_if(alpha_.data(), alpha_.data() + alpha_.size(),
                                    [](std::uint8_t a) { return a >= kHalfOpaque; });
    if (first == alpha_.data() + alpha_.size()) return;
    const auto at = static_cast<std::size_t>(first - alpha_.data());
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

  platform::StagedFile& file_;
  platform::PalettePictureWriter write_;
  cDIBSection canvas_;
  cDIBSectionSave saver_;
  platform::HeldBuffer alpha_;  // with alpha: one byte a pixel, top row first
  std::int32_t next_ = 0;       // rows held
};

}  // namespace

std::unique_ptr<platform::Bitmap> ReduceToGifPalette(cDIBSection& canvas, cDIBSectionSave& saver) {
  // A GIF holds at most 256 colours: the picture is first reduced to an optimal palette, as the
  // bitmap writer's automatic reduction does for 8 bits, and matched to that.
  std::unique_ptr<cPalette> palette;
  try {
    ReduceToOptimalPalette(canvas, palette);
  } catch (const RuntimeError& e) {
    // The palette's 32-bit sums overflow once a colour box gathers some 8.4 million bright
    // pixels, which large joins reach. The picture and palette are then as they were, and
    // the picture is matched to the halftone table instead: a GIF rather than no file.
    if (e.Number() != err::kOverflow) throw;
    palette.reset();
  }
  auto matched = saver.MatchColours(canvas, palette, Depth8Bit, false);
  if (!matched) Raise(err::kOutOfMemory);
  return matched;
}

std::unique_ptr<platform::RowEncoder> MakeHeldPaletteEncoder(const EncoderSetup& setup,
                                                             platform::PalettePictureWriter write) {
  return std::make_unique<HeldGifEncoder>(setup, write);
}

}  // namespace jx
