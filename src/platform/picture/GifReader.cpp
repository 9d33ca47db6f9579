/*
 * Decodes the first frame of a GIF into a 24-bit picture the size of the logical screen. The size
 * query parses the header bytes itself, while the full read hands the source to giflib, collects
 * the transparent index from the extensions ahead of the frame, and maps indices to colours row by
 * row. Both read from the source's current position without rewinding it. What the frame leaves
 * uncovered is filled last.
 */
#include "platform/picture/GifReader.h"

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <vector>

namespace jx::platform {

namespace {

int GifRead(GifFileType* gif, GifByteType* buffer, int count) {
  if (count <= 0) return 0;
  auto* source = static_cast<ByteSource*>(gif->UserData);
  return static_cast<int>(source->Read(buffer, static_cast<std::size_t>(count)));
}

// Lets the handle free giflib's state on every way out of the read, failures included; an error on
// closing is ignored.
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

void FillBackground(std::uint8_t* p, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    p[0] = kBackgroundColour.blue;
    p[1] = kBackgroundColour.green;
    p[2] = kBackgroundColour.red;
  }
}

}  // namespace

GifReader::GifReader(ByteSource& source, const ReadLimits& limits)
    : source_(source), limits_(limits) {}

// The logical screen descriptor alone: signature, then width and height.
PictureInfo GifReader::ReadInfo() {
  std::uint8_t head[13];  // the whole logical screen descriptor
  if (source_.Read(head, sizeof head) != sizeof head) FailInvalidPicture();
  // Sides are little-endian: bytes 0x40, 0x01 give 64 + 256 = 320.
  const int width = head[6] | head[7] << 8;
  const int height = head[8] | head[9] << 8;
  CheckPictureSize(width, height, limits_);
  return {width, height, 24};
}

std::unique_ptr<Bitmap> GifReader::ReadPicture() {
  int error = 0;
  GifHandle gif(DGifOpen(&source_, GifRead, &error));
  if (!gif) FailInvalidPicture();
  const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
  CheckPictureSize(screenWidth, screenHeight, limits_);

  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    Check(DGifGetRecordType(gif.get(), &type));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      Check(DGifGetExtension(gif.get(), &code, &block));
      // Byte 0 is the block's length, so at least 4 means the index in byte 4 is present. Bit 0 of
      // the flags says whether that index counts; a later control block replaces an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      }
      while (block != nullptr) Check(DGifGetExtensionNext(gif.get(), &block));
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) FailInvalidPicture();  // no frame at all
    break;
  }
  Check(DGifGetImageDesc(gif.get()));
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) {
    FailInvalidPicture();
  }
  // A frame's own colour map takes precedence over the screen's.
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) FailInvalidPicture();

  // Sized for all 256 values a pixel byte can have, so a lookup stays in bounds however short the
  // map is.
  std::array<std::uint8_t, 256 * 3> palette{};  // indices past the map show black
  for (int i = 0; i < map->ColorCount && i < 256; ++i) {
    palette[i * 3] = map->Colors[i].Blue;
    palette[i * 3 + 1] = map->Colors[i].Green;
    palette[i * 3 + 2] = map->Colors[i].Red;
  }
  // Done after the map is copied, so that the background replaces the colour stored at that index.
  if (transparent >= 0) {
    palette[transparent * 3] = kBackgroundColour.blue;
    palette[transparent * 3 + 1] = kBackgroundColour.green;
    palette[transparent * 3 + 2] = kBackgroundColour.red;
  }

  auto picture = NewPicture(screenWidth, screenHeight, limits_);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // The part of the frame that lies on the screen.
  const int visibleLeft = std::min(frame.Left, screenWidth);
  // A frame at left 90, 20 wide, on a screen 100 wide shows columns 90 to 99. One wholly off to
  // the right gets equal left and right bounds, and so no pixels.
  const int visibleRight = std::min(frame.Left + frame.Width, screenWidth);
  const int visibleTop = std::min(frame.Top, screenHeight);
  const int visibleBottom = std::min(frame.Top + frame.Height, screenHeight);

  // Decodes the next row of the stream and places it at `frameRow`. The row is read even when it
  // falls below the screen, because giflib delivers rows strictly in sequence and later interlaced
  // ones may still be visible.
  auto putLine = [&](int frameRow) {
    Check(DGifGetLine(gif.get(), line.data(), frame.Width));
    const int y = frame.Top + frameRow;
    if (y >= screenHeight) return;
    std::uint8_t* out = picture->TopRow(y) + 3 * std::size_t(visibleLeft);
    for (int x = visibleLeft; x < visibleRight; ++x, out += 3) {
      std::memcpy(out, &palette[line[std::size_t(x - frame.Left)] * 3u], 3);
    }
  };
  if (frame.Interlace) {
    // Four passes, each with its first row and step: a frame of 8 rows arrives as 0, 4, 2, 6, 1,
    // 3, 5, 7.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int r = kStart[pass]; r < frame.Height; r += kStep[pass]) putLine(r);
    }
  } else {
    for (int r = 0; r < frame.Height; ++r) putLine(r);
  }

  // The screen around the frame.
  for (int y = 0; y < screenHeight; ++y) {
    std::uint8_t* row = picture->TopRow(y);
    if (y < visibleTop || y >= visibleBottom) {
      FillBackground(row, std::size_t(screenWidth));
      continue;
    }
    FillBackground(row, std::size_t(visibleLeft));
    FillBackground(row + 3 * std::size_t(visibleRight), std::size_t(screenWidth - visibleRight));
  }
  return picture;
}

}  // namespace jx::platform
