#include "platform/formats/gif/GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/compress/GifLzw.h"
#include "platform/formats/gif/GifClaim.h"

namespace jx::platform {

namespace {

int GifRead(GifFileType* gif, GifByteType* buffer, int count) {
  if (count <= 0) return 0;
  auto* source = static_cast<ByteSource*>(gif->UserData);
  return static_cast<int>(source->Read(buffer, static_cast<std::size_t>(count)));
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

void Check(int status) {
  if (status == GIF_ERROR) FailInvalidPicture();
}

// `pixelBytes` 4: clear, with alpha 0.
void FillBackground(std::uint8_t* p, std::size_t pixels, RgbQuad bg, int pixelBytes) {
  if (pixelBytes == 4) {
    std::memset(p, 0, 4 * pixels);
    return;
  }
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    p[0] = bg.blue;
    p[1] = bg.green;
    p[2] = bg.red;
  }
}

}  // namespace

// The first frame of a file, its descriptor read: what both ways of decoding start from.
struct GifFrame {
  GifHandle gif;
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  RgbQuad background = kBackgroundColour;  // around the frame and under its transparent entry
  // 3, or 4 where the picture has transparency and the reader keeps it.
  int pixelBytes = 3;
  // Blue-green-red-alpha; indices past the map show black.
  std::array<std::uint8_t, 256 * 4> palette{};
  // The part of the frame that lies on the screen.
  int visibleLeft = 0, visibleRight = 0, visibleTop = 0, visibleBottom = 0;
  std::vector<GifPixelType> line;  // one frame row of indices
  int linesRead = 0;
  // Codes wider than giflib takes: decoded by our own LZW, into indices that may pass 255
  // (which show black, as any index past the map does).
  std::unique_ptr<GifLzw> wide;
  std::vector<std::uint16_t> wideLine;

  // The next frame row, read whole.
  void ReadLine() {
    if (wide) {
      if (!wide->Read(wideLine.data(), width)) FailInvalidPicture();
    } else {
      Check(DGifGetLine(gif.get(), line.data(), width));
    }
    ++linesRead;
  }
  // The screen's pixels of the frame row just read.
  void PutLine(std::uint8_t* screenRow) const {
    if (pixelBytes == 4) {
      PutPixels<4>(screenRow);
    } else {
      PutPixels<3>(screenRow);
    }
  }
  // With the pixel's size known, each copy is a move or two rather than a call.
  template <std::size_t N>
  void PutPixels(std::uint8_t* screenRow) const {
    std::uint8_t* out = screenRow + N * std::size_t(visibleLeft);
    if (wide) {
      static constexpr std::uint8_t kBlack[4] = {0, 0, 0, 255};
      for (int x = visibleLeft; x < visibleRight; ++x, out += N) {
        const std::uint16_t index = wideLine[std::size_t(x - left)];
        std::memcpy(out, index < 256 ? &palette[index * 4u] : kBlack, N);
      }
      return;
    }
    for (int x = visibleLeft; x < visibleRight; ++x, out += N) {
      std::memcpy(out, &palette[line[std::size_t(x - left)] * 4u], N);
    }
  }
  // A screen row around the frame (`onFrame`: one the frame crosses, whose middle it gives).
  void PutSurround(std::uint8_t* screenRow, bool onFrame) const {
    if (!onFrame) {
      FillBackground(screenRow, std::size_t(screenWidth), background, pixelBytes);
      return;
    }
    FillBackground(screenRow, std::size_t(visibleLeft), background, pixelBytes);
    FillBackground(screenRow + std::size_t(pixelBytes) * std::size_t(visibleRight),
                   std::size_t(screenWidth - visibleRight), background, pixelBytes);
  }
  bool OnFrame(int y) const { return y >= visibleTop && y < visibleBottom; }
};

namespace {

// Screen rows of a frame stored row by row: background above and below it, its lines read as
// their rows are asked for.
class GifDecodedRows final : public CountedRows {
 public:
  explicit GifDecodedRows(std::unique_ptr<GifFrame> frame)
      : CountedRows(frame->screenWidth, frame->screenHeight, frame->pixelBytes),
        f_(std::move(frame)) {}

  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    for (std::int32_t i = 0; i < count; ++i, ++next_) {
      const bool onFrame = f_->OnFrame(next_);
      if (onFrame) {
        f_->ReadLine();  // visible rows start at the frame's top, so this is row next_ - top
        f_->PutLine(rows[i]);
      }
      f_->PutSurround(rows[i], onFrame);
    }
    // Lines past the screen's bottom are read too: damage there fails the picture as a
    // whole decode does.
    if (next_ == Info().height) {
      while (f_->linesRead < f_->height) f_->ReadLine();
    }
  }

 private:
  std::unique_ptr<GifFrame> f_;
  std::int32_t next_ = 0;
};

}  // namespace

GifReader::GifReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits) {}

// The logical screen descriptor alone: signature, then width and height.
PictureInfo GifReader::ReadInfo() {
  const std::uint64_t fileBytes = BytesAhead(source_);
  std::uint8_t head[13];  // the whole logical screen descriptor
  if (source_.Read(head, sizeof head) != sizeof head) FailInvalidPicture();
  const int width = head[6] | head[7] << 8;
  const int height = head[8] | head[9] << 8;
  CheckRowSize(width, height, limits_);
  CheckGifClaim(width, height, fileBytes);
  return {width, height, 24};
}

std::unique_ptr<GifFrame> GifReader::OpenFrame(bool whole) {
  const std::uint64_t fileBytes = BytesAhead(source_);
  auto f = std::make_unique<GifFrame>();
  int error = 0;
  f->gif.reset(DGifOpen(&source_, GifRead, &error));
  GifFileType* gif = f->gif.get();
  if (gif == nullptr) FailInvalidPicture();
  f->screenWidth = gif->SWidth;
  f->screenHeight = gif->SHeight;
  if (whole) {
    CheckPictureSize(f->screenWidth, f->screenHeight, limits_);
  } else {
    CheckRowSize(f->screenWidth, f->screenHeight, limits_);
  }
  CheckGifClaim(f->screenWidth, f->screenHeight, fileBytes);

  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    Check(DGifGetRecordType(gif, &type));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      Check(DGifGetExtension(gif, &code, &block));
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      }
      while (block != nullptr) Check(DGifGetExtensionNext(gif, &block));
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) FailInvalidPicture();  // no frame at all
    break;
  }
  // Where the frame's LZW minimum code size lies: past its descriptor and its own map.
  const std::uint64_t descriptor = source_.Position();
  std::uint8_t head[9] = {};
  if (source_.Read(head, sizeof head) != sizeof head || !source_.Seek(descriptor)) {
    FailInvalidPicture();
  }
  const std::uint64_t codeSizeAt =
      descriptor + sizeof head + ((head[8] & 0x80) != 0 ? 3u << ((head[8] & 7) + 1) : 0);
  auto codeSize = [&] {
    const std::uint64_t position = source_.Position();
    std::uint8_t size = 0;
    if (!source_.Seek(codeSizeAt) || source_.Read(&size, 1) != 1 || !source_.Seek(position)) {
      FailInvalidPicture();
    }
    return int{size};
  };
  if (DGifGetImageDesc(gif) == GIF_ERROR) {
    // giflib stops at a code size past 8 bits; up to 11 the codes still fit 12 bits.
    if (source_.Position() != codeSizeAt + 1 || !GifLzw::Takes(codeSize())) FailInvalidPicture();
    f->wide = std::make_unique<GifLzw>(source_, codeSize(),
                                       std::uint64_t(gif->Image.Width) * gif->Image.Height);
  }
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) {
    FailInvalidPicture();
  }
  CheckGifClaim(frame.Width, frame.Height, fileBytes);  // every line of it is decoded
  f->left = frame.Left;
  f->top = frame.Top;
  f->width = frame.Width;
  f->height = frame.Height;
  f->interlaced = frame.Interlace;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map != nullptr && map->Colors != nullptr) {
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
      f->palette[i * 4] = map->Colors[i].Blue;
      f->palette[i * 4 + 1] = map->Colors[i].Green;
      f->palette[i * 4 + 2] = map->Colors[i].Red;
    }
  } else {
    // No map at all: grey from black to white over as many entries as the code size gives.
    const int entries = 1 << std::clamp(codeSize(), 1, 8);
    for (int i = 0; i < entries; ++i) {
      const auto grey = static_cast<std::uint8_t>((i * 255 + (entries - 1) / 2) / (entries - 1));
      std::fill_n(&f->palette[std::size_t(i) * 4], 3, grey);
    }
  }
  for (std::size_t i = 0; i < 256; ++i) f->palette[i * 4 + 3] = 255;
  f->visibleLeft = std::min(f->left, f->screenWidth);
  f->visibleRight = std::min(f->left + f->width, f->screenWidth);
  f->visibleTop = std::min(f->top, f->screenHeight);
  f->visibleBottom = std::min(f->top + f->height, f->screenHeight);
  const bool coversScreen = f->visibleLeft == 0 && f->visibleTop == 0 &&
                            f->visibleRight == f->screenWidth &&
                            f->visibleBottom == f->screenHeight;
  if (limits_.keepAlpha && (transparent >= 0 || !coversScreen)) f->pixelBytes = 4;
  f->background = limits_.background;
  if (transparent >= 0) {
    std::uint8_t* entry = &f->palette[std::size_t(transparent) * 4];
    if (f->pixelBytes == 4) {
      std::fill_n(entry, 4, std::uint8_t{0});
    } else {
      entry[0] = limits_.background.blue;
      entry[1] = limits_.background.green;
      entry[2] = limits_.background.red;
    }
  }
  f->line.resize(static_cast<std::size_t>(f->width));
  if (f->wide) f->wideLine.resize(f->line.size());
  return f;
}

std::unique_ptr<Bitmap> GifReader::Decode(GifFrame& f) {
  auto picture = NewPicture(f.screenWidth, f.screenHeight, limits_, f.pixelBytes == 4);
  auto putLine = [&](int frameRow) {
    f.ReadLine();
    const int y = f.top + frameRow;
    if (y >= f.screenHeight) return;
    f.PutLine(picture->TopRow(y));
  };
  if (f.interlaced) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int r = kStart[pass]; r < f.height; r += kStep[pass]) putLine(r);
    }
  } else {
    for (int r = 0; r < f.height; ++r) putLine(r);
  }
  for (int y = 0; y < f.screenHeight; ++y) f.PutSurround(picture->TopRow(y), f.OnFrame(y));
  return picture;
}

std::unique_ptr<Bitmap> GifReader::ReadPicture() {
  return Decode(*OpenFrame(true));
}

std::unique_ptr<PictureRows> GifReader::StartRows() {
  auto frame = OpenFrame(false);
  // Interlaced rows come in four passes over the frame: held whole.
  if (frame->interlaced) return HeldRows(Decode(*frame));
  return std::make_unique<GifDecodedRows>(std::move(frame));
}

}  // namespace jx::platform
