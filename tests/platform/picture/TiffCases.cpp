/*
 * Makes TIFF test files with libtiff and pairs each with the pixels a reader should show for it. A
 * spec describes a page, and its sample function is the single source of truth: the writer packs
 * its values into strips or tiles, while the expected image is worked out from the same values by
 * separate arithmetic. Each file goes through a temporary path and comes back as bytes. Within a
 * page, the tags that fix the layout must be set before any pixel data is written, and the
 * directory is written last.
 */
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BmpCases.h"

namespace jx::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes one page in three stages: the tags, the chunks of pixel data, then the directory.
// s.sample returns raw values at the file's own depth, except for JPEG, where it returns RGB that
// libtiff converts.
void WritePage(TIFF* tif, const TiffSpec& s) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(s.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(s.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(s.samples));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(s.bits));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(s.photometric));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               std::uint16_t(s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
  // This has to precede the predictor and JPEG settings below, because libtiff knows those tags
  // only once the codec they belong to has been chosen.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(s.compression));
  if (s.predictor != 0) TIFFSetField(tif, TIFFTAG_PREDICTOR, std::uint16_t(s.predictor));
  if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (s.photometric == PHOTOMETRIC_YCBCR) {
    // The same factor is used across and down, so 2 means that one pair of colour differences
    // serves 2 x 2 pixels.
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, std::uint16_t(s.subsampling),
                 std::uint16_t(s.subsampling));
    if (s.compression == COMPRESSION_JPEG) {
      // libtiff turns the RGB samples given into subsampled YCbCr.
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
  }
  // A negative value means no extra sample. Zero cannot serve for that, since it is itself a valid
  // kind of extra sample in TIFF.
  if (s.extra >= 0) {
    const std::uint16_t info[1] = {std::uint16_t(s.extra)};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), info);
  }
  if (s.orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, std::uint16_t(s.orientation));
  if (!s.iccProfile.empty()) {
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(s.iccProfile.size()), s.iccProfile.data());
  }
  std::vector<std::uint16_t> red, green, blue;
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    // libtiff reads 2^bits entries from each of the three arrays whatever the palette's length, so
    // a shorter palette is filled up with default colours.
    for (std::size_t i = 0; i < (std::size_t(1) << s.bits); ++i) {
      const Rgb c = i < s.palette.size() ? s.palette[i] : Rgb{};
      // Colour maps hold 16-bit values. Multiplying by 257 repeats the byte in both halves, so 255
      // becomes 65535 and the high byte gives back the original value.
      red.push_back(std::uint16_t(c.r * 257));
      green.push_back(std::uint16_t(c.g * 257));
      blue.push_back(std::uint16_t(c.b * 257));
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // Each chunk (a strip, or a whole tile) of each plane, its rows
  // packed at the file's depth, most significant bit first; 16-bit samples in this machine's
  // order, as libtiff takes them.
  const int planes = s.planar ? s.samples : 1;
  const int perPixel = s.planar ? 1 : s.samples;
  const int chunkWidth = s.tile != 0 ? s.tile : s.width;
  const int chunkHeight = s.tile != 0 ? s.tile : s.rowsPerStrip;
  // Each row starts on a byte boundary: 11 pixels of three 10-bit samples take 330 bits, so 42
  // bytes with 6 bits unused.
  const std::size_t rowBytes = (std::size_t(chunkWidth) * perPixel * s.bits + 7) / 8;
  // Uncompressed YCbCr in blocks of n x n lumas and one blue and red difference each.
  auto blocks = [&](int left, int top, int rows) {
    // With n = 2 a block takes 4 + 2 = 6 bytes. A strip 21 pixels wide needs 11 blocks across, 66
    // bytes for each two rows, and a last strip of a single row still takes a full row of blocks.
    const int n = s.subsampling;
    Bytes b;
    for (int by = 0; by < rows; by += n) {
      for (int bx = 0; bx < chunkWidth; bx += n) {
        for (int dy = 0; dy < n; ++dy) {
          for (int dx = 0; dx < n; ++dx) {
            // Blocks at the right and bottom reach past the picture, and the lumas there repeat
            // the edge pixel.
            const int x = std::min(left + bx + dx, s.width - 1);
            const int y = std::min(top + by + dy, s.height - 1);
            b.push_back(std::uint8_t(s.sample(x, y, 0)));
          }
        }
        // The colour differences come from the block's top left pixel. The expected image looks
        // them up at the same place, so the two must change together.
        b.push_back(std::uint8_t(s.sample(left + bx, top + by, 1)));
        b.push_back(std::uint8_t(s.sample(left + bx, top + by, 2)));
      }
    }
    return b;
  };
  auto chunk = [&](int left, int top, int plane) {
    // The last strip is cut to the rows left, so 21 rows in strips of 4 end with a strip of 1. A
    // tile is written at full size wherever it lies.
    const int rows = s.tile != 0 ? chunkHeight : std::min(chunkHeight, s.height - top);
    if (s.photometric == PHOTOMETRIC_YCBCR && s.compression != COMPRESSION_JPEG) {
      return blocks(left, top, rows);
    }
    // The buffer must start zeroed, because the packing below only sets bits and never clears
    // them.
    Bytes b(rowBytes * std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
      std::uint8_t* row = &b[rowBytes * std::size_t(r)];
      for (int x = 0; x < chunkWidth; ++x) {
        for (int c = 0; c < perPixel; ++c) {
          // Tiles past the picture repeat its edge (lossy coding keeps the edge so).
          const std::uint32_t v = s.sample(std::min(left + x, s.width - 1),
                                           std::min(top + r, s.height - 1), s.planar ? plane : c);
          const std::size_t index = std::size_t(x) * perPixel + c;
          if (s.bits == 16) {
            const std::uint16_t w = std::uint16_t(v);
            std::memcpy(row + index * 2, &w, 2);
            continue;
          }
          for (int bit = 0; bit < s.bits; ++bit) {
            // Samples run on across byte boundaries. The second 12-bit sample in a row starts at
            // bit 12, so its top four bits fill the low half of byte 1 and the rest fills byte 2.
            const std::size_t at = index * s.bits + bit;
            if ((v >> (s.bits - 1 - bit) & 1) != 0) row[at / 8] |= std::uint8_t(0x80 >> at % 8);
          }
        }
      }
    }
    return b;
  };
  // Exactly one of the two layouts is declared. It has to be in place before the loop below, since
  // libtiff derives the tile and strip numbers from it.
  if (s.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(s.tile));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(s.tile));
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.rowsPerStrip));
  }
  for (int plane = 0; plane < planes; ++plane) {
    for (int top = 0; top < s.height; top += chunkHeight) {
      // For strips the chunk is as wide as the picture, so this runs once for each strip.
      for (int left = 0; left < s.width; left += chunkWidth) {
        Bytes b = chunk(left, top, plane);
        const auto p = std::uint16_t(plane);
        if (s.tile != 0) {
          TIFFWriteEncodedTile(tif,
                               TIFFComputeTile(tif, std::uint32_t(left), std::uint32_t(top), 0, p),
                               b.data(), tmsize_t(b.size()));
        } else {
          TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, std::uint32_t(top), p), b.data(),
                                tmsize_t(b.size()));
        }
      }
    }
  }
  // Finishes this page and starts an empty directory, so the next page does not inherit these
  // tags.
  TIFFWriteDirectory(tif);
}

}  // namespace

// Writes the pages to a temporary file and returns its bytes, or nothing if no such file can be
// made. There must be at least one page, and the first alone decides whether the whole file is a
// BigTIFF.
Bytes EncodeTiff(const std::vector<TiffSpec>& pages) {
  char path[] = "/tmp/jx-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  // Only the unique name is wanted from here on, as libtiff opens the file again by path.
  close(fd);
  TIFF* tif = TIFFOpen(path, pages.front().bigTiff ? "w8" : "w");
  if (tif != nullptr) {
    for (const TiffSpec& page : pages) WritePage(tif, page);
    // Closing writes out what libtiff still holds, so it must come before the file is read back.
    TIFFClose(tif);
  }
  Bytes bytes = ReadFile(path);
  std::remove(path);
  return bytes;
}

namespace {

// Maps 0 to 2^bits - 1 onto 0 to 255, rounding to nearest: a 2-bit 1 becomes (255 + 1) / 3 = 85,
// and a 10-bit 512 becomes 128.
std::uint8_t Scaled(std::uint32_t v, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return std::uint8_t((std::uint64_t{v} * 255 + max / 2) / max);
}

// A fixed pattern without any state, so the writer and the expected image get the same value for
// the same place. The multipliers are odd, so neighbouring pixels and channels differ at any
// depth; at 1 bit the result is a checkerboard.
std::uint32_t Raw(int x, int y, int c, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return std::uint32_t(x * 7919 + y * 104729 + c * 31337) % (max + 1);
}

}  // namespace

std::vector<PictureCase> TiffCases() {
  std::vector<PictureCase> cases;
  // The depth is captured by value, so the function stays valid inside a spec after this call has
  // returned.
  auto raw = [](int bits) { return [bits](int x, int y, int c) { return Raw(x, y, c, bits); }; };
  auto rgb = [](const TiffSpec& s) {
    return MakeImage(s.width, s.height, [&](int x, int y) {
      return Rgb{Scaled(s.sample(x, y, 0), s.bits), Scaled(s.sample(x, y, 1), s.bits),
                 Scaled(s.sample(x, y, 2), s.bits)};
    });
  };
  // The file is encoded at once, so a block may go on changing the same spec for its next case.
  // Here bits is the depth expected of the picture, 32 for files with alpha and 24 otherwise, not
  // the depth of the file's samples.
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
    // 40 x 21 is no multiple of 16, so there are 3 x 2 tiles. The right ones hold 8 columns of the
    // picture and the lower ones 5 rows; a reader must drop the remainder.
    s.tile = 16;
    add("TiffRgb8TiledDeflate", s, rgb(s));
    s.compression = COMPRESSION_NONE;
    add("TiffRgb8Tiled", s, rgb(s));
    s.compression = COMPRESSION_PACKBITS;
    // Zero returns the spec to strips, and 21 rows per strip puts the whole picture into one.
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
  // Depths libtiff's RGBA conversion does not take: samples together and in planes, in strips
  // and tiles.
  for (int bits : {1, 2, 4, 10, 12, 14}) {
    // Eleven pixels make rows end inside a byte at several depths: at 1 bit, 33 bits of samples
    // take 5 bytes. A reader that failed to skip the padding would slant the picture.
    TiffSpec s{.width = 11, .height = 9, .bits = bits, .sample = raw(bits)};
    add("TiffRgb" + std::to_string(bits), s, rgb(s));
    s.planar = true;
    s.compression = COMPRESSION_LZW;
    add("TiffRgb" + std::to_string(bits) + "PlanarLzw", s, rgb(s));
  }
  {
    TiffSpec s{.width = 40,
               .height = 21,
               .bits = 12,
               .tile = 16,
               .compression = COMPRESSION_ADOBE_DEFLATE,
               .planar = true,
               .sample = raw(12)};
    add("TiffRgb12TiledPlanarDeflate", s, rgb(s));
    // Assigning a whole new spec also resets the compression and the planes to their defaults.
    s = {.width = 40, .height = 21, .bits = 4, .tile = 16, .sample = raw(4)};
    add("TiffRgb4Tiled", s, rgb(s));
  }
  auto grey = [](const TiffSpec& s, bool minIsWhite) {
    return MakeImage(s.width, s.height, [&s, minIsWhite](int x, int y) {
      const std::uint32_t v = s.sample(x, y, 0);
      // The value is turned round at the file's depth before scaling: a 12-bit 0 becomes 4095 and
      // then 255, which is white.
      const std::uint8_t g = Scaled(minIsWhite ? (1u << s.bits) - 1 - v : v, s.bits);
      return Rgb{g, g, g};
    });
  };
  for (int bits : {3, 6, 10, 12, 14}) {
    TiffSpec s{
        .samples = 1, .bits = bits, .photometric = PHOTOMETRIC_MINISBLACK, .sample = raw(bits)};
    add("TiffGrey" + std::to_string(bits), s, grey(s, false));
  }
  {
    TiffSpec s{.width = 13,
               .samples = 1,
               .bits = 12,
               .photometric = PHOTOMETRIC_MINISWHITE,
               .compression = COMPRESSION_LZW,
               .sample = raw(12)};
    add("TiffGrey12MinIsWhiteLzw", s, grey(s, true));
  }
  {
    // Alpha at such depths, composited over the background like any other.
    TiffSpec s{.samples = 2,
               .bits = 12,
               .photometric = PHOTOMETRIC_MINISBLACK,
               .extra = EXTRASAMPLE_UNASSALPHA,
               .sample = raw(12)};
    add("TiffGreyAlpha12", s,
        MakeImage(s.width, s.height,
                  [&](int x, int y) {
                    // Grey and alpha are each reduced to 8 bits before blending. No tolerance is
                    // given, so the reader has to round at the same points.
                    const std::uint8_t g =
                        Over240(Scaled(s.sample(x, y, 0), 12), Scaled(s.sample(x, y, 1), 12));
                    return Rgb{g, g, g};
                  }),
        32);
    s = {.samples = 4,
         .bits = 10,
         .extra = EXTRASAMPLE_UNASSALPHA,
         .planar = true,
         .sample = raw(10)};
    add("TiffRgba10Planar", s,
        MakeImage(s.width, s.height,
                  [&](int x, int y) {
                    const int a = Scaled(s.sample(x, y, 3), 10);
                    return Rgb{Over240(Scaled(s.sample(x, y, 0), 10), a),
                               Over240(Scaled(s.sample(x, y, 1), 10), a),
                               Over240(Scaled(s.sample(x, y, 2), 10), a)};
                  }),
        32);
  }
  for (const int compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
    // libtiff undoes horizontal differencing of 16-bit samples for us.
    TiffSpec s{.width = 12,
               .samples = 1,
               .bits = 16,
               .photometric = PHOTOMETRIC_PALETTE,
               .compression = compression,
               .predictor = compression == COMPRESSION_LZW ? PREDICTOR_HORIZONTAL : 0,
               .sample = raw(16)};
    // The factor 53 is odd, so red differs for each low byte of the index, and green is the high
    // byte. No two of the 65536 entries therefore share a colour, and a wrong or byte-swapped
    // index shows up.
    for (int i = 0; i < 65536; ++i) {
      s.palette.push_back(
          {std::uint8_t(i * 53 + 7), std::uint8_t(i >> 8), std::uint8_t(250 - i % 251)});
    }
    add(compression == COMPRESSION_LZW ? "TiffPalette16LzwPredictor" : "TiffPalette16", s,
        MakeImage(s.width, s.height, [&](int x, int y) { return s.palette[s.sample(x, y, 0)]; }));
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
      // The casts wrap modulo 256, so at 8 bits blue passes from 0 at entry 250 to 255 at entry
      // 251.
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
          // Scaling by a / max keeps each colour at or below its alpha. Even at 16 bits the
          // product, at most 65535 * 65535, still fits in 32 unsigned bits.
          const std::uint32_t a = Raw(x, y, 3, bits);
          return c == 3 ? a : Raw(x, y, c, bits) * a / ((1u << bits) - 1);
        };
      }
      const Image expected = MakeImage(s.width, s.height, [&](int x, int y) {
        const int a = Scaled(s.sample(x, y, 3), bits);
        Rgb out;
        std::uint8_t* channel[3] = {&out.r, &out.g, &out.b};
        for (int c = 0; c < 3; ++c) {
          // Premultiplied colour already contains its share of alpha, so only the background's
          // part is added: at alpha 128 that is (240 * 127 + 127) / 255 = 120. Plain colour still
          // has to be weighted, which Over240 does.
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
          // Either the coloured inks or the black are zero at any pixel, so the subtraction cannot
          // go below 0.
          auto light = [&](int c) { return std::uint8_t(255 - int(s.sample(x, y, c)) - k); };
          return Rgb{light(0), light(1), light(2)};
        }));
  }
  {
    // Luma and colour differences as libtiff's default reference black and white take them.
    auto fromYCbCr = [](const TiffSpec& s) {
      const int n = s.subsampling;
      return MakeImage(s.width, s.height, [&s, n](int x, int y) {
        const double luma = s.sample(x, y, 0);
        // Rounds down to the block's first column and row, where the writer took the difference:
        // with n = 4, pixel 5 uses the value at 4.
        const double cb = double(s.sample(x - x % n, y - y % n, 1)) - 128;
        const double cr = double(s.sample(x - x % n, y - y % n, 2)) - 128;
        // Adding 0.5 makes the cast round to nearest, and the clamp comes first because a double
        // outside the byte's range must not be converted.
        auto clamp = [](double v) { return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); };
        return Rgb{clamp(luma + 1.402 * cr), clamp(luma - 0.344136 * cb - 0.714136 * cr),
                   clamp(luma + 1.772 * cb)};
      });
    };
    TiffSpec s{.width = 21,
               .height = 13,
               .photometric = PHOTOMETRIC_YCBCR,
               .rowsPerStrip = 4,
               .sample = [](int x, int y, int c) {
                 // Luma runs from 40 to 240 over this picture and the differences stay within a
                 // byte too, even at the positions past the edge that tiles ask for.
                 return c == 0 ? std::uint32_t(40 + x * 7 + y * 5)
                               : std::uint32_t(100 + x * 3 + c * 20 - y);
               }};
    add("TiffYCbCr22", s, fromYCbCr(s), 24, 2);
    s.tile = 16;
    add("TiffYCbCr22Tiled", s, fromYCbCr(s), 24, 2);
    s.tile = 0;
    s.subsampling = 4;
    // Strips hold whole rows of blocks: 8 rows are two rows of 4 x 4 blocks, and the last 5 of the
    // 13 rows are filled up to two as well.
    s.rowsPerStrip = 8;
    add("TiffYCbCr44", s, fromYCbCr(s), 24, 2);
    const Image g = Gradient(40, 37);
    // The samples are the RGB of the gradient, although the file stores YCbCr. JPEG strips must be
    // a multiple of 8 rows times the subsampling, which 16 is for 2 x 2. The coding is lossy,
    // hence the wider tolerance of 8.
    TiffSpec jpeg{.width = 40,
                  .height = 37,
                  .photometric = PHOTOMETRIC_YCBCR,
                  .rowsPerStrip = 16,
                  .compression = COMPRESSION_JPEG,
                  .sample = [g](int x, int y, int c) {
                    const Rgb p = g.at(x, y);
                    return std::uint32_t(c == 0 ? p.r : c == 1 ? p.g : p.b);
                  }};
    add("TiffJpegYCbCr", jpeg, g, 24, 8);
    jpeg.tile = 16;
    add("TiffJpegYCbCrTiled", jpeg, g, 24, 8);
  }
  {
    const Image g = Gradient(24, 16);
    // The gradient is stored as it is and only the tag changes. Orientations 6 and 8 are quarter
    // turns, so the 24 x 16 picture must come out 16 x 24; 2 mirrors it and 3 turns it upside
    // down.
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
    // The second page differs in size and is all zeros, so showing it instead of the first cannot
    // go unnoticed.
    second.sample = [](int, int, int) { return 0u; };
    cases.push_back({"TiffTwoPagesShowsFirst", EncodeTiff({first, second}), rgb(first), 24});
  }
  return cases;
}

}  // namespace jx::test
