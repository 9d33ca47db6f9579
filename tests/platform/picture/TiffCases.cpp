#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "BmpCases.h"

namespace jx::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TiffSpec {
  int width = 9, height = 7;
  int samples = 3;
  int bits = 8;
  int photometric = PHOTOMETRIC_RGB;
  int extra = -1;  // EXTRASAMPLE_* of a fourth (or second) sample; -1 for none
  int tile = 0;    // tile side, or 0 for strips
  int rowsPerStrip = 3;
  int compression = COMPRESSION_NONE;
  int orientation = 0;  // 0: no tag
  bool bigTiff = false;
  std::vector<Rgb> palette{};
  std::function<std::uint32_t(int, int, int)> sample{};  // raw value at the file's depth
};

void WritePage(TIFF* tif, const TiffSpec& s) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(s.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(s.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(s.samples));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(s.bits));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(s.photometric));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(s.compression));
  if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (s.extra >= 0) {
    const std::uint16_t info[1] = {std::uint16_t(s.extra)};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), info);
  }
  if (s.orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, std::uint16_t(s.orientation));
  std::vector<std::uint16_t> red, green, blue;
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    for (std::size_t i = 0; i < (std::size_t(1) << s.bits); ++i) {
      const Rgb c = i < s.palette.size() ? s.palette[i] : Rgb{};
      red.push_back(std::uint16_t(c.r * 257));
      green.push_back(std::uint16_t(c.g * 257));
      blue.push_back(std::uint16_t(c.b * 257));
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // Each row packed at the file's depth, most significant bits first.
  const std::size_t rowBytes = (std::size_t(s.width) * s.samples * s.bits + 7) / 8;
  auto row = [&](int y) {
    Bytes r(rowBytes);
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < s.samples; ++c) {
        const std::uint32_t v = s.sample(x, y, c);
        const std::size_t index = std::size_t(x) * s.samples + c;
        if (s.bits == 16) {
          const std::uint16_t w = std::uint16_t(v);
          std::memcpy(&r[index * 2], &w, 2);
        } else if (s.bits == 8) {
          r[index] = std::uint8_t(v);
        } else {
          const std::size_t bit = index * s.bits;
          r[bit / 8] |= std::uint8_t(v << (8 - s.bits - bit % 8));
        }
      }
    }
    return r;
  };
  if (s.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(s.tile));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(s.tile));
    const std::size_t pixel = std::size_t(s.samples) * s.bits / 8;  // whole bytes only
    Bytes tile(std::size_t(TIFFTileSize(tif)));
    for (int ty = 0; ty < s.height; ty += s.tile) {
      for (int tx = 0; tx < s.width; tx += s.tile) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = ty; y < std::min(ty + s.tile, s.height); ++y) {
          const Bytes r = row(y);
          const int n = std::min(s.tile, s.width - tx);
          std::memcpy(&tile[std::size_t(y - ty) * s.tile * pixel], &r[std::size_t(tx) * pixel],
                      std::size_t(n) * pixel);
        }
        TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
      }
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.rowsPerStrip));
    for (int y = 0; y < s.height; ++y) {
      Bytes r = row(y);
      TIFFWriteScanline(tif, r.data(), std::uint32_t(y), 0);
    }
  }
  TIFFWriteDirectory(tif);
}

// The file libtiff writes for the pages, through a temporary file.
Bytes EncodeTiff(const std::vector<TiffSpec>& pages) {
  char path[] = "/tmp/jx-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  TIFF* tif = TIFFOpen(path, pages.front().bigTiff ? "w8" : "w");
  if (tif != nullptr) {
    for (const TiffSpec& page : pages) WritePage(tif, page);
    TIFFClose(tif);
  }
  Bytes bytes = ReadFile(path);
  std::remove(path);
  return bytes;
}

std::uint8_t Scaled(std::uint32_t v, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return std::uint8_t((std::uint64_t{v} * 255 + max / 2) / max);
}

std::uint32_t Raw(int x, int y, int c, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return std::uint32_t(x * 7919 + y * 104729 + c * 31337) % (max + 1);
}

}  // namespace

std::vector<PictureCase> TiffCases() {
  std::vector<PictureCase> cases;
  auto raw = [](int bits) { return [bits](int x, int y, int c) { return Raw(x, y, c, bits); }; };
  auto rgb = [](const TiffSpec& s) {
    return MakeImage(s.width, s.height, [&](int x, int y) {
      return Rgb{Scaled(s.sample(x, y, 0), s.bits), Scaled(s.sample(x, y, 1), s.bits),
                 Scaled(s.sample(x, y, 2), s.bits)};
    });
  };
  auto add = [&](std::string name, const TiffSpec& s, const Image& expected, int bits = 24,
                 int tolerance = 0) {
    cases.push_back({std::move(name), EncodeTiff({s}), expected, bits, tolerance});
  };

  for (int bits : {8, 16}) {
    TiffSpec s{.bits = bits, .sample = raw(bits)};
    add("TiffRgb" + std::to_string(bits), s, rgb(s));
  }
  {
    TiffSpec s{.width = 40,
               .height = 21,
               .rowsPerStrip = 4,
               .compression = COMPRESSION_LZW,
               .sample = raw(8)};
    add("TiffRgb8Lzw", s, rgb(s));
    s.compression = COMPRESSION_ADOBE_DEFLATE;
    s.tile = 16;
    add("TiffRgb8TiledDeflate", s, rgb(s));
    s.compression = COMPRESSION_PACKBITS;
    s.tile = 0;
    s.rowsPerStrip = 21;
    s.bigTiff = true;
    add("TiffBigTiffPackbits", s, rgb(s));
  }
  for (int bits : {1, 2, 4, 8, 16}) {
    TiffSpec s{
        .samples = 1, .bits = bits, .photometric = PHOTOMETRIC_MINISBLACK, .sample = raw(bits)};
    // libtiff takes the high byte of 16-bit grey where we round: one step.
    add("TiffGrey" + std::to_string(bits), s,
        MakeImage(s.width, s.height,
                  [&](int x, int y) {
                    const std::uint8_t v = Scaled(s.sample(x, y, 0), bits);
                    return Rgb{v, v, v};
                  }),
        24, bits == 16 ? 1 : 0);
  }
  {
    TiffSpec s{.width = 19,
               .samples = 1,
               .bits = 1,
               .photometric = PHOTOMETRIC_MINISWHITE,
               .sample = raw(1)};
    add("TiffBilevelMinIsWhite", s, MakeImage(s.width, s.height, [&](int x, int y) {
          const std::uint8_t v = s.sample(x, y, 0) != 0 ? 0 : 255;
          return Rgb{v, v, v};
        }));
  }
  for (int bits : {4, 8}) {
    TiffSpec s{.samples = 1, .bits = bits, .photometric = PHOTOMETRIC_PALETTE, .sample = raw(bits)};
    for (int i = 0; i < (1 << bits); ++i) {
      s.palette.push_back({std::uint8_t(i * 53 + 7), std::uint8_t(i * 19), std::uint8_t(250 - i)});
    }
    add("TiffPalette" + std::to_string(bits), s,
        MakeImage(s.width, s.height, [&](int x, int y) { return s.palette[s.sample(x, y, 0)]; }));
  }
  // libtiff hands out colours multiplied by alpha; rounding twice may cost one step.
  for (const int extra : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    for (const int bits : {8, 16}) {
      TiffSpec s{.samples = 4, .bits = bits, .extra = extra, .sample = raw(bits)};
      if (extra == EXTRASAMPLE_ASSOCALPHA) {
        // Colours no greater than their alpha, as premultiplied data holds them.
        s.sample = [bits](int x, int y, int c) {
          const std::uint32_t a = Raw(x, y, 3, bits);
          return c == 3 ? a : Raw(x, y, c, bits) * a / ((1u << bits) - 1);
        };
      }
      const Image expected = MakeImage(s.width, s.height, [&](int x, int y) {
        const int a = Scaled(s.sample(x, y, 3), bits);
        Rgb out;
        std::uint8_t* channel[3] = {&out.r, &out.g, &out.b};
        for (int c = 0; c < 3; ++c) {
          const int v = Scaled(s.sample(x, y, c), bits);
          *channel[c] = extra == EXTRASAMPLE_ASSOCALPHA
                            ? std::uint8_t(std::min(255, v + (240 * (255 - a) + 127) / 255))
                            : Over240(v, a);
        }
        return out;
      });
      add(std::string(extra == EXTRASAMPLE_ASSOCALPHA ? "TiffRgbaPremultiplied" : "TiffRgba") +
              std::to_string(bits),
          s, expected, 32, 1);
    }
  }
  {
    // Ink where the usual conversions agree: no black under coloured inks, black alone else.
    TiffSpec s{
        .samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .sample = [](int x, int y, int c) {
          const bool blackOnly = (x + y) % 2 == 0;
          if (blackOnly) return c == 3 ? std::uint32_t(x * 23 + y * 9) % 256 : 0u;
          return c == 3 ? 0u : Raw(x, y, c, 8);
        }};
    add("TiffCmyk8", s, MakeImage(s.width, s.height, [&](int x, int y) {
          const int k = int(s.sample(x, y, 3));
          auto light = [&](int c) { return std::uint8_t(255 - int(s.sample(x, y, c)) - k); };
          return Rgb{light(0), light(1), light(2)};
        }));
  }
  {
    const Image g = Gradient(24, 16);
    for (const int o : {2, 3, 6, 8}) {
      TiffSpec s{.width = 24, .height = 16, .orientation = o, .sample = [g](int x, int y, int c) {
                   const Rgb p = g.at(x, y);
                   return std::uint32_t(c == 0 ? p.r : c == 1 ? p.g : p.b);
                 }};
      add("TiffOrientation" + std::to_string(o), s, Upright(g, o));
    }
  }
  {
    TiffSpec first{.sample = raw(8)}, second{.width = 5, .height = 5, .sample = raw(8)};
    second.sample = [](int, int, int) { return 0u; };
    cases.push_back({"TiffTwoPagesShowsFirst", EncodeTiff({first, second}), rgb(first), 24});
  }
  return cases;
}

}  // namespace jx::test
