#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/ColourTag.h"
#include "platform/surface/Bitmap.h"

namespace jx::platform {

// The canvas colour of a join; also what transparent pixels of a picture show.
inline constexpr RgbQuad kBackgroundColour{240, 240, 240, 0};

// Every colour a palette picture's pixels can show.
struct PaletteColours {
  std::vector<RgbQuad> colours;  // in table order, repeats kept out
  // Some pixels may be left undrawn (a run-length bitmap's skips) and show the background.
  bool showsBackground = false;
};

// What the header of a picture file tells: its upright pixel size and its bits per pixel
// (BMP: the stored bit count; the other formats 24, or 32 for a PNG, WebP, HEIF or TIFF picture
// with alpha).
struct PictureInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bitsPerPixel = 0;
  // What its colours mean, as far as the header tells.
  ColourTag colour{};
  // A picture of 8 bits or fewer a pixel (a BMP): the colours it can show; null for others.
  std::shared_ptr<const PaletteColours> palette{};
};

// Reads the header alone, never the pixels (but for a HEIF file listing its turn before its
// size, or an AV1 stream that may decode to another size than its header stores, whose size
// only the decoded picture tells). Raises 53 for a missing file and
// 481 for anything that is not a readable picture; the description names the file. A picture
// too large to hold whole is still probed: it can be read by rows (PictureRows.h).
PictureInfo ProbePicture(const std::string& path);

// Decodes a whole picture into a 24-bit bitmap (bottom-up, blue-green-red), transparency
// composited over kBackgroundColour, the orientation of JPEG, WebP, HEIF and TIFF applied.
// Raises like ProbePicture, and 481 "Picture too large (name)" when its pixels would pass 2 GiB.
std::unique_ptr<Bitmap> LoadPicture(const std::string& path);
// The same with transparency composited over `background`.
std::unique_ptr<Bitmap> LoadPicture(const std::string& path, RgbQuad background);

// The same for a picture file held in memory; `name` is the file name that errors show.
PictureInfo ProbePictureData(const std::uint8_t* data, std::size_t size, const std::string& name);
std::unique_ptr<Bitmap> LoadPictureData(const std::uint8_t* data, std::size_t size,
                                        const std::string& name);

}  // namespace jx::platform
