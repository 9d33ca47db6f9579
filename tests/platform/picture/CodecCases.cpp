/*
 * Builds test pictures as encoded bytes paired with the pixels a decoder should give for them.
 * JPEG, PNG and GIF cases are made here and joined with the BMP, WebP, TIFF, JPEG XL and HEIF
 * lists. For PNG and GIF one function supplies the samples or indices both to the encoder and to
 * the expected image, so a change to the pattern moves both sides together. JPEG cases all encode
 * one gradient and allow a tolerance per case. The lists are built afresh on each call.
 */
#include <cmath>

#include "BmpCases.h"

namespace jx::test {

// Since x < w and y < h, no channel leaves its byte: red and green stay within 20 to 219 and 30 to
// 219, and blue stays above 50. At 48 x 32 the last pixel is (215, 214, 54).
Image Gradient(int w, int h) {
  return MakeImage(w, h, [&](int x, int y) {
    return Rgb{std::uint8_t(20 + x * 200 / w), std::uint8_t(30 + y * 190 / h),
               std::uint8_t(200 - (x + y) * 150 / (w + h))};
  });
}

// Stored row 0 becomes the top (1), the top mirrored (2), the bottom mirrored (3), the bottom (4),
// the left column (5), the right column (6), the right column read upwards (7), the left column
// read upwards (8).
Image Upright(const Image& stored, int orientation) {
  // Walks the stored pixels and works out where each one lands upright. Expects an orientation
  // from 1 to 8; 1 takes the default branch and copies straight across.
  const int w = stored.width, h = stored.height;
  const bool swap = orientation >= 5;
  // Orientations 5 to 8 exchange rows and columns, so a 48 x 32 picture comes out 32 x 48. The
  // pixel count is the same either way.
  Image out{swap ? h : w, swap ? w : h, {}};
  out.pixels.resize(stored.pixels.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int ux = x, uy = y;
      switch (orientation) {
        case 2:
          ux = w - 1 - x;
          break;
        case 3:
          ux = w - 1 - x;
          uy = h - 1 - y;
          break;
        case 4:
          uy = h - 1 - y;
          break;
        case 5:
          ux = y;
          uy = x;
          break;
        case 6:
          // Stored row 0 becomes the right column: with h = 32, stored (0, 0) goes to (31, 0) and
          // stored (47, 0) to (31, 47).
          ux = h - 1 - y;
          uy = x;
          break;
        case 7:
          ux = h - 1 - y;
          uy = w - 1 - x;
          break;
        case 8:
          ux = y;
          uy = w - 1 - x;
          break;
        default:
          break;
      }
      out.at(ux, uy) = stored.at(x, y);
    }
  }
  return out;
}

// The entry is tag 0x0112, type 3 (a 16-bit value), count 1. Its value takes the first two bytes
// of the four-byte field, high byte first, so the orientation is the second byte and the rest is
// padding.
std::vector<std::uint8_t> ExifOrientationBlock(int orientation) {
  return {'M',  'M',  0, 42, 0, 0, 0, 8,  // big-endian TIFF, first directory at 8
          0,    1,                        // one entry
          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, std::uint8_t(orientation), 0, 0,  // orientation
          0,    0,    0, 0};                                                  // no next directory
}

std::vector<PictureCase> PictureCasesBesidesHeif() {
  std::vector<PictureCase> cases = BmpCases();
  // The BMP cases come first, then these lists in the order written. The temporary vector lives
  // until the inner loop ends, so its cases can be moved out rather than copied.
  for (auto* more : {CodecCases, WebpCases, TiffCases, JxlCases}) {
    for (PictureCase& c : more()) cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<PictureCase> AllPictureCases() {
  std::vector<PictureCase> cases = PictureCasesBesidesHeif();
  for (PictureCase& c : HeifCases()) cases.push_back(std::move(c));
  return cases;
}

namespace {

// What Gif expects wherever the frame leaves the screen uncovered or a pixel has the transparent
// index.
const Rgb kBackground{240, 240, 240};

// Maps 0..max onto 0..255, rounding to the nearest value. With 2 bits, 1 gives (255 + 1) / 3 = 85;
// with 8 bits the value is unchanged; with 16 bits, 32768 gives 128.
std::uint8_t Scale(std::uint32_t v, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return std::uint8_t((std::uint64_t{v} * 255 + max / 2) / max);
}

// Type is PNG's own colour type number: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with
// alpha.
PictureCase Png(std::string name, int type, int depth, bool interlaced, int w = 9, int h = 7,
                bool withTrns = false) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colourType = type;
  s.bitDepth = depth;
  s.interlaced = interlaced;
  const std::uint32_t max = (1u << depth) - 1;
  // The modulus keeps samples within 0..max for the depth. The lambda holds max by value, so the
  // copy stored in the spec does not depend on this local.
  auto raw = [max](int x, int y, int c) {
    return std::uint32_t(x * 7919 + y * 104729 + c * 31337) % (max + 1);
  };
  // A full palette of 2^depth entries means that no index from raw can fall outside it.
  const int paletteSize = type == 3 ? int(max + 1) : 0;
  for (int i = 0; i < paletteSize; ++i) {
    s.palette.push_back({std::uint8_t(i * 53 + 7), std::uint8_t(i * 19), std::uint8_t(250 - i)});
  }
  if (withTrns && type == 3) {
    for (int i = 0; i < paletteSize; ++i) s.paletteAlpha.push_back(std::uint8_t(i * 97 % 256));
  }
  // The transparent colour is taken from a pixel of the picture, so at least that pixel matches:
  // (1, 1) for grey, which at 8 bits is 112648 % 256 = 8, and (2, 1) for RGB. A picture with
  // transparency therefore needs to be at least 2 x 2 or 3 x 2.
  if (withTrns && type == 0) s.transparentGrey = int(raw(1, 1, 0));
  if (withTrns && type == 2)
    s.transparentRgb = {int(raw(2, 1, 0)), int(raw(2, 1, 1)), int(raw(2, 1, 2))};
  s.sample = raw;
  Image e = MakeImage(w, h, [&](int x, int y) {
    auto scaled = [&](int c) { return Scale(raw(x, y, c), depth); };
    Rgb colour;
    int alpha = 255;
    switch (type) {
      case 0: {
        const std::uint8_t g = scaled(0);
        colour = {g, g, g};
        // Compared before scaling: at 16 bits many different samples scale to the same byte, and
        // only the exact one is transparent.
        if (withTrns && raw(x, y, 0) == std::uint32_t(s.transparentGrey)) alpha = 0;
        break;
      }
      case 2:
        colour = {scaled(0), scaled(1), scaled(2)};
        if (withTrns && raw(x, y, 0) == std::uint32_t(s.transparentRgb[0]) &&
            raw(x, y, 1) == std::uint32_t(s.transparentRgb[1]) &&
            raw(x, y, 2) == std::uint32_t(s.transparentRgb[2])) {
          alpha = 0;
        }
        break;
      case 3: {
        const std::uint32_t i = raw(x, y, 0);
        colour = s.palette[i];
        if (withTrns) alpha = s.paletteAlpha[i];
        break;
      }
      case 4: {
        const std::uint8_t g = scaled(0);
        colour = {g, g, g};
        alpha = scaled(1);
        break;
      }
      case 6:
        colour = {scaled(0), scaled(1), scaled(2)};
        alpha = scaled(3);
        break;
    }
    return Rgb{Over240(colour.r, alpha), Over240(colour.g, alpha), Over240(colour.b, alpha)};
  });
  // Transparency counts as alpha whichever way the file stores it, in the samples, the palette or
  // a single transparent colour.
  const bool hasAlpha = type == 4 || type == 6 || withTrns;
  return {std::move(name), EncodePng(s), e, hasAlpha ? 32 : 24};
}

// The spec is taken by value because the colours and the index function are filled in here.
PictureCase Gif(std::string name, GifSpec s) {
  for (int i = 0; i < 16; ++i) {
    s.colours.push_back(
        {std::uint8_t(i * 16), std::uint8_t(255 - i * 9), std::uint8_t(i * 71 % 256)});
  }
  s.index = [](int x, int y) { return std::uint8_t((x * 3 + y * 5) % 16); };
  Image e = MakeImage(s.screenWidth, s.screenHeight, [&](int x, int y) {
    // Indices are counted from the frame's corner, not the screen's. With the frame at (2, 3), 5
    // wide, screen pixel (2, 3) has index 0 and (7, 3) is already background.
    const int fx = x - s.left, fy = y - s.top;
    if (fx < 0 || fy < 0 || fx >= s.width || fy >= s.height) return kBackground;
    const int i = s.index(fx, fy);
    return i == s.transparentIndex ? kBackground : s.colours[std::size_t(i)];
  });
  return {std::move(name), EncodeGif(s), e, 24};
}

}  // namespace

std::vector<PictureCase> CodecCases() {
  std::vector<PictureCase> cases;
  const Image g = Gradient(48, 32);
  // Always encodes the same gradient; only the expected image varies, for greyscale and turned
  // pictures. Reduced chroma and CMYK get the wider tolerance of 6.
  auto jpeg = [&](std::string name, JpegSpec spec, int tolerance, const Image& expected) {
    cases.push_back({std::move(name), EncodeJpeg(g, spec), expected, 24, tolerance});
  };
  jpeg("JpegBaseline444", {}, 3, g);
  jpeg("JpegBaseline420", {.quality = 95, .fullChroma = false}, 6, g);
  jpeg("JpegProgressive", {.quality = 95, .progressive = true}, 3, g);
  jpeg("JpegProgressive420", {.quality = 95, .progressive = true, .fullChroma = false}, 6, g);
  // The expected grey is the gradient's green channel alone, not a weighted mix of the three.
  const Image grey = MakeImage(48, 32, [&](int x, int y) {
    const std::uint8_t v = g.at(x, y).g;
    return Rgb{v, v, v};
  });
  jpeg("JpegGreyscale", {.greyscale = true}, 2, grey);
  jpeg("JpegAdobeCmyk", {.cmyk = JpegSpec::kAdobeCmyk}, 6, g);
  jpeg("JpegAdobeYcck", {.cmyk = JpegSpec::kAdobeYcck}, 6, g);
  jpeg("JpegPlainCmyk", {.cmyk = JpegSpec::kPlainCmyk}, 6, g);
  for (int o = 1; o <= 8; ++o) {
    jpeg("JpegExifOrientation" + std::to_string(o), {.exifOrientation = o}, 3, Upright(g, o));
  }
  jpeg("JpegExifOrientation6Progressive420",
       {.quality = 95, .progressive = true, .fullChroma = false, .exifOrientation = 6}, 6,
       Upright(g, 6));

  for (int depth : {1, 2, 4, 8, 16}) {
    cases.push_back(Png("PngGrey" + std::to_string(depth), 0, depth, false));
  }
  cases.push_back(Png("PngGrey4Interlaced", 0, 4, true));
  cases.push_back(Png("PngGrey8Trns", 0, 8, false, 9, 7, true));
  cases.push_back(Png("PngGrey16Trns", 0, 16, false, 9, 7, true));
  cases.push_back(Png("PngRgb8", 2, 8, false));
  cases.push_back(Png("PngRgb16", 2, 16, false));
  cases.push_back(Png("PngRgb8Interlaced", 2, 8, true, 13, 11));
  cases.push_back(Png("PngRgb8Trns", 2, 8, false, 9, 7, true));
  // PNG palettes stop at 8 bits, while grey above also goes to 16.
  for (int depth : {1, 2, 4, 8}) {
    cases.push_back(Png("PngPalette" + std::to_string(depth), 3, depth, false));
  }
  cases.push_back(Png("PngPalette2Interlaced", 3, 2, true));
  cases.push_back(Png("PngPalette8Trns", 3, 8, false, 9, 7, true));
  cases.push_back(Png("PngPalette4TrnsInterlaced", 3, 4, true, 9, 7, true));
  cases.push_back(Png("PngGreyAlpha8", 4, 8, false));
  cases.push_back(Png("PngGreyAlpha16", 4, 16, false));
  cases.push_back(Png("PngRgba8", 6, 8, false));
  cases.push_back(Png("PngRgba16", 6, 16, false));
  cases.push_back(Png("PngRgba8Interlaced", 6, 8, true, 17, 10));
  cases.push_back(Png("PngRgba16Interlaced", 6, 16, true));
  // Sizes that leave Adam7 passes empty: 1 x 1 has pixels in the first pass only, 3 x 2 in passes
  // 1, 4, 6 and 7.
  cases.push_back(Png("PngRgb8Interlaced1x1", 2, 8, true, 1, 1));
  cases.push_back(Png("PngRgb8Interlaced3x2", 2, 8, true, 3, 2));

  cases.push_back(
      Gif("GifWhole", {.screenWidth = 10, .screenHeight = 7, .width = 10, .height = 7}));
  cases.push_back(
      Gif("GifInterlaced",
          {.screenWidth = 9, .screenHeight = 11, .width = 9, .height = 11, .interlaced = true}));
  cases.push_back(
      Gif("GifFrameInsideScreen",
          {.screenWidth = 10, .screenHeight = 9, .left = 2, .top = 3, .width = 5, .height = 4}));
  // The frame reaches to 8 on a 6 x 6 screen, so only its first 3 x 3 pixels are expected.
  cases.push_back(
      Gif("GifFramePastScreen",
          {.screenWidth = 6, .screenHeight = 6, .left = 3, .top = 3, .width = 5, .height = 5}));
  cases.push_back(
      Gif("GifTransparent",
          {.screenWidth = 8, .screenHeight = 8, .width = 8, .height = 8, .transparentIndex = 4}));
  cases.push_back(Gif("GifLocalMapInterlaced", {.screenWidth = 8,
                                                .screenHeight = 13,
                                                .width = 8,
                                                .height = 13,
                                                .interlaced = true,
                                                .localMap = true}));
  // The expected image comes from the first frame's indices alone, so a second frame drawn over it
  // would fail the comparison.
  cases.push_back(
      Gif("GifTwoFramesShowsFirst",
          {.screenWidth = 5, .screenHeight = 4, .width = 5, .height = 4, .secondFrame = true}));
  // What giflib will not take: no colour map at all (grey from black to white over the
  // entries the code size gives), codes starting wider than 9 bits (indices past the map show
  // black, as past any map).
  auto handMade = [&](std::string name, const HandMadeGif& s,
                      const std::function<Rgb(std::uint16_t)>& colour) {
    cases.push_back(
        {std::move(name), EncodeHandMadeGif(s),
         MakeImage(s.width, s.height, [&](int x, int y) { return colour(s.index(x, y)); }), 24});
  };
  auto greyRamp = [](int entries) {
    return [entries](std::uint16_t i) {
      if (i >= entries) return Rgb{};
      // Rounded to the nearest level: 4 entries give 0, 85, 170 and 255, and 256 entries give the
      // index itself. Needs at least two entries, as it divides by entries - 1.
      const std::uint8_t v = std::uint8_t((i * 255 + (entries - 1) / 2) / (entries - 1));
      return Rgb{v, v, v};
    };
  };
  handMade("GifNoColourMap",
           {.width = 7,
            .height = 5,
            .codeSize = 2,
            .index = [](int x, int y) { return std::uint16_t((x + 2 * y) % 4); }},
           greyRamp(4));
  handMade("GifNoColourMapCodeSize8",
           {.width = 30,
            .height = 9,
            .codeSize = 8,
            .index = [](int x, int y) { return std::uint16_t((x * 9 + y * 31) % 256); }},
           greyRamp(256));
  std::vector<Rgb> sixteen;
  for (int i = 0; i < 16; ++i) {
    sixteen.push_back(
        {std::uint8_t(i * 16), std::uint8_t(255 - i * 9), std::uint8_t(i * 71 % 256)});
  }
  // Guards the lookup, since the wide code sizes allow indices far past the 16 colours.
  const auto mapped = [sixteen](std::uint16_t i) { return i < 16 ? sixteen[i] : Rgb{}; };
  // The first codes are one bit wider than the code size, so 11 starts at 12 bits, the widest GIF
  // allows.
  for (const int codeSize : {9, 10, 11}) {
    // Long runs of few indices fill the table (and clear it) within a small picture.
    handMade(
        "GifCodeSize" + std::to_string(codeSize),
        {.width = 120,
         .height = 90,
         .globalMap = sixteen,
         .codeSize = codeSize,
         .index = [](int x, int y) { return std::uint16_t((x / 8 + y / 4 + x * y % 3) % 16); }},
        mapped);
  }
  handMade("GifCodeSize11IndicesPastTheMap",
           {.width = 40,
            .height = 30,
            .globalMap = sixteen,
            .codeSize = 11,
            .index =
                [](int x, int y) {
                  // Every seventh column, from x = 5, holds indices from 100 to 1840: past the 16
                  // colours, so black, yet below the 2048 that 11 bits can hold.
                  return std::uint16_t(x % 7 == 5 ? 100 + y * 60 : (x / 8 + y / 4) % 16);
                }},
           mapped);
  // The ramp covers 256 entries though the indices run up to 2047: in row 0, x = 6 gives 240, a
  // light grey, and x = 7 gives 280, which is black.
  handMade("GifCodeSize11InterlacedNoColourMap",
           {.width = 17,
            .height = 19,
            .codeSize = 11,
            .interlaced = true,
            .index = [](int x, int y) { return std::uint16_t((x * 40 + y * 111) % 2048); }},
           greyRamp(256));
  return cases;
}

}  // namespace jx::test
