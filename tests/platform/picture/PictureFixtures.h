#pragma once
// Small pictures made by the tests themselves: bitmap files written field by field, and JPEG,
// PNG and GIF files written with the codec libraries, each with the pixels it should load as.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ColourProfiles.h"
#include "platform/surface/Bitmap.h"

namespace jx::test {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Pixels top-down, left to right.
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Rgb> pixels;
  Rgb& at(std::int32_t x, std::int32_t y) { return pixels[std::size_t(y) * width + x]; }
  const Rgb& at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
};
Image MakeImage(std::int32_t w, std::int32_t h, const std::function<Rgb(int, int)>& colour);

// Compares a loaded picture with what it should hold; each channel may differ by `tolerance`.
// Returns "" when equal, else a description of the first difference.
std::string ComparePixels(const platform::Bitmap& picture, const Image& expected,
                          int tolerance = 0);

// An 8-bit channel over the background (240) with alpha a, rounded.
std::uint8_t Over240(int c, int a);

// ---- Bitmap files ---------------------------------------------------------------------------
struct BmpSpec {
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // as stored in the header; negative for top-down
  int bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::vector<Rgb> palette;             // written with 3-byte entries for 12-byte headers
  std::vector<std::uint32_t> masks;     // after a 40-byte header or inside longer ones
  std::vector<std::uint8_t> pixelData;  // stored rows or RLE data, as they go in the file
  std::uint32_t dataOffsetOverride = 0;
};
std::vector<std::uint8_t> EncodeBmp(const BmpSpec& spec);

// Stored rows (padded to 4 bytes, bottom-up unless topDown) of raw values at `bits` each.
std::vector<std::uint8_t> PackRows(std::int32_t w, std::int32_t h, int bits, bool topDown,
                                   const std::function<std::uint32_t(int, int)>& raw);

// ---- Codec-made files -----------------------------------------------------------------------
struct JpegSpec {
  int quality = 95;
  bool progressive = false;
  bool greyscale = false;
  enum Cmyk { kNone, kAdobeCmyk, kAdobeYcck, kPlainCmyk } cmyk = kNone;
  bool fullChroma = true;                         // 4:4:4 rather than 4:2:0
  int exifOrientation = 0;                        // 0: no Exif segment
  std::vector<std::uint8_t> iccProfile{};         // written by libjpeg's own ICC writer
  std::vector<std::vector<std::uint8_t>> app2{};  // APP2 segments written as they are
};
std::vector<std::uint8_t> EncodeJpeg(const Image& image, const JpegSpec& spec);

// PNG of any colour type and depth; samples are given at the file's bit depth through
// `sample(x, y, channel)`; palettes and tRNS as given.
struct PngSpec {
  std::int32_t width = 0, height = 0;
  int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> paletteAlpha;         // tRNS for palette pictures
  int transparentGrey = -1;                       // tRNS for grey pictures
  std::array<int, 3> transparentRgb{-1, -1, -1};  // tRNS for RGB pictures
  std::function<std::uint32_t(int, int, int)> sample;
  std::vector<std::uint8_t> iccProfile{};  // an iCCP chunk written by libpng
  bool srgbChunk = false;
};
std::vector<std::uint8_t> EncodePng(const PngSpec& spec);

struct GifSpec {
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool localMap = false;
  std::vector<Rgb> colours{};  // 2, 4, ... 256 entries
  int transparentIndex = -1;
  std::function<std::uint8_t(int, int)> index{};  // frame coordinates
  bool secondFrame = false;
};
std::vector<std::uint8_t> EncodeGif(const GifSpec& spec);

// GIF LZW data for `indices` at a minimum code size of 2 to 11 bits: the data sub-blocks and
// their terminator, the table cleared whenever it fills.
std::vector<std::uint8_t> GifLzwData(int codeSize, const std::vector<std::uint16_t>& indices);
// A GIF put together byte by byte, for what giflib will not write: no colour map at all (an
// empty `globalMap`), or a minimum code size past 8 bits. One frame covering the screen.
struct HandMadeGif {
  int width = 0, height = 0;
  std::vector<Rgb> globalMap{};  // 2, 4, ... 256 entries, or none
  int codeSize = 8;
  bool interlaced = false;
  std::function<std::uint16_t(int, int)> index{};
};
std::vector<std::uint8_t> EncodeHandMadeGif(const HandMadeGif& spec);

// TIFF pages of any depth, samples given at the file's depth through `sample(x, y, sample)`.
// The numbers are libtiff's (PHOTOMETRIC_*, COMPRESSION_*, ...).
struct TiffSpec {
  int width = 9, height = 7;
  int samples = 3;
  int bits = 8;
  int photometric = 2;  // RGB
  int extra = -1;       // EXTRASAMPLE_* of the first extra sample; -1 for no tag
  int tile = 0;         // tile side, or 0 for strips
  int rowsPerStrip = 3;
  int compression = 1;  // none
  int predictor = 0;    // 0: no tag
  bool planar = false;  // each sample in a plane of its own
  int subsampling = 2;  // YCbCr: the side of a block of pixels with one pair of differences
  int orientation = 0;  // 0: no tag
  bool bigTiff = false;
  std::vector<Rgb> palette{};
  std::function<std::uint32_t(int, int, int)> sample{};
  std::vector<std::uint8_t> iccProfile{};  // tag 34675 when not empty
};
// The file libtiff writes for the pages (the first page's bigTiff decides), through a temporary
// file.
std::vector<std::uint8_t> EncodeTiff(const std::vector<TiffSpec>& pages);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace jx::test
