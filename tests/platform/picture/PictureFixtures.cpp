/*
 * Turns descriptions of small pictures into the bytes of BMP, JPEG, PNG and GIF files, and checks
 * a decoded bitmap against the pixels it should hold. An encoder takes a spec, asks its callback
 * or Image for the value at each position, and returns the file as a byte vector that WriteFile
 * can put on disk. BMP files are laid out field by field around rows that PackRows can prepare,
 * while JPEG, PNG and most GIF files go through the codec libraries into memory. EncodeHandMadeGif
 * instead writes its own headers and gets its compressed data from GifLzwData. Nothing is kept
 * between calls.
 */
#include "PictureFixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace jx::test {

// Calls `colour` once per pixel, row by row from the top, because Image::at finds a pixel at y *
// width + x and so depends on this order.
Image MakeImage(std::int32_t w, std::int32_t h, const std::function<Rgb(int, int)>& colour) {
  Image image{w, h, {}};
  image.pixels.reserve(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.pixels.push_back(colour(x, y));
  }
  return image;
}

std::string ComparePixels(const platform::Bitmap& picture, const Image& expected, int tolerance) {
  std::ostringstream out;
  // Size and depth are settled first: the loop below reads three bytes per pixel over the expected
  // size, which would run outside a smaller or shallower bitmap.
  if (picture.BitCount() != 24 || picture.Width() != expected.width ||
      picture.Height() != expected.height) {
    out << "picture is " << picture.Width() << " x " << picture.Height() << " at "
        << picture.BitCount() << " bits, expected " << expected.width << " x " << expected.height
        << " at 24";
    return out.str();
  }
  for (int y = 0; y < expected.height; ++y) {
    const std::uint8_t* row = picture.TopRow(y);
    for (int x = 0; x < expected.width; ++x) {
      const Rgb e = expected.at(x, y);
      // The bitmap stores blue, green, red, so pixel 2 of a row has its blue at byte 6 and its red
      // at byte 8.
      const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      if (std::abs(r - e.r) > tolerance || std::abs(g - e.g) > tolerance ||
          std::abs(b - e.b) > tolerance) {
        out << "pixel (" << x << ", " << y << ") is " << r << "," << g << "," << b << ", expected "
            << int(e.r) << "," << int(e.g) << "," << int(e.b);
        return out.str();
      }
    }
  }
  return {};
}

// Adding 127 before dividing by 255 rounds to the nearest value. For c = 0 and a = 128 the sum is
// 240 * 127 + 127 = 30607, giving 120 where the exact value is 119.53. Both arguments must lie in
// 0 to 255.
std::uint8_t Over240(int c, int a) {
  return static_cast<std::uint8_t>((c * a + 240 * (255 - a) + 127) / 255);
}

namespace {
// Low byte first, with bits above the sixteenth dropped: 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
// Signed values arrive here cast to unsigned, so a top-down height of -150 is stored as 6A FF FF
// FF.
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
}  // namespace

// The header and the tables after it are built separately before the file header, because the
// pixel offset depends on their sizes. A 40-byte header with no masks or palette gives 14 + 40 =
// 54; two palette entries make it 62.
std::vector<std::uint8_t> EncodeBmp(const BmpSpec& s) {
  std::vector<std::uint8_t> info;
  Put32(info, s.headerSize);
  // The 12-byte header has 16-bit width and height and ends after the bit count, with no room for
  // compression or masks.
  if (s.headerSize == 12) {
    Put16(info, std::uint32_t(s.width));
    Put16(info, std::uint32_t(s.height));
    Put16(info, 1);
    Put16(info, std::uint32_t(s.bitCount));
  } else {
    Put32(info, std::uint32_t(s.width));
    Put32(info, std::uint32_t(s.height));
    Put16(info, 1);
    Put16(info, std::uint32_t(s.bitCount));
    if (s.headerSize >= 40) {
      Put32(info, s.compression);
      Put32(info, std::uint32_t(s.pixelData.size()));
      Put32(info, 2835);
      Put32(info, 2835);
      Put32(info, s.coloursUsed);
      Put32(info, 0);
    }
    if (s.headerSize >= 52) {
      // A 52-byte header has room for three masks after its first 40 bytes; the fourth needs 56.
      // Masks the spec leaves out are written as 0.
      for (std::size_t i = 0; i < 4 && (i < 3 || s.headerSize >= 56); ++i) {
        Put32(info, i < s.masks.size() ? s.masks[i] : 0);
      }
    }
    // Keeps the header as long as its first field says: of 124 bytes, 56 are written above and 68
    // are added here.
    info.resize(s.headerSize, 0);  // colour-space fields of the longer headers stay zero
  }
  std::vector<std::uint8_t> extra;
  // With a 40-byte header the masks lie outside it, ahead of the palette, and count towards the
  // pixel offset. Longer headers already hold them.
  if (s.headerSize == 40) {
    for (std::uint32_t m : s.masks) Put32(extra, m);
  }
  for (const Rgb& c : s.palette) {
    extra.push_back(c.b);
    extra.push_back(c.g);
    extra.push_back(c.r);
    if (s.headerSize != 12) extra.push_back(0);
  }
  // An override of 0 means the offset is worked out from the tables.
  const std::uint32_t offset =
      s.dataOffsetOverride ? s.dataOffsetOverride : std::uint32_t(14 + info.size() + extra.size());
  std::vector<std::uint8_t> file{'B', 'M'};
  Put32(file, std::uint32_t(offset + s.pixelData.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), extra.begin(), extra.end());
  // An overridden offset past the tables leaves a gap filled with zeros. One that falls inside
  // them cuts nothing: the pixel data still follows the tables, while the header keeps the smaller
  // offset.
  file.resize(std::max<std::size_t>(file.size(), offset), 0);
  file.insert(file.end(), s.pixelData.begin(), s.pixelData.end());
  return file;
}

// `raw` is asked in picture coordinates, y = 0 being the top row, whichever way the rows are
// stored.
std::vector<std::uint8_t> PackRows(std::int32_t w, std::int32_t h, int bits, bool topDown,
                                   const std::function<std::uint32_t(int, int)>& raw) {
  // Rounds the row up to whole 32-bit units: 13 pixels of 24 bits are 312 bits, so (312 + 31) / 32
  // * 4 = 40 bytes, one of them padding.
  const std::size_t stride = (std::size_t(w) * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> data(stride * h, 0);
  for (int r = 0; r < h; ++r) {
    const int y = topDown ? r : h - 1 - r;
    std::uint8_t* row = data.data() + stride * r;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = raw(x, y);
      if (bits < 8) {
        const std::size_t bit = std::size_t(x) * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // The value is not masked, so it must fit in `bits` or it spills into its neighbours.
        row[bit / 8] |= std::uint8_t(v << (8 - bits - bit % 8));
      } else {
        // Low byte first, so a 24-bit value 0xRRGGBB is stored blue, green, red, and anything
        // above `bits` is dropped.
        for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = std::uint8_t(v >> (8 * i));
      }
    }
  }
  return data;
}

// ---- JPEG -----------------------------------------------------------------------------------

std::vector<std::uint8_t> EncodeJpeg(const Image& image, const JpegSpec& spec) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The error manager must be set before jpeg_create_compress, which may already report through
  // it. The standard one prints the message and exits the process, so a failure here does not
  // surface as an exception.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Starting from a null pointer, libjpeg allocates and grows the buffer itself; it belongs to
  // this function, which frees it at the end.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(image.width);
  cinfo.image_height = JDIMENSION(image.height);
  const bool cmyk = spec.cmyk != JpegSpec::kNone;
  // Greyscale wins if the spec also names a CMYK kind.
  cinfo.input_components = spec.greyscale ? 1 : cmyk ? 4 : 3;
  cinfo.in_color_space = spec.greyscale ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // Picks the file's colour space from in_color_space, so that must be set before. It also resets
  // the other parameters, so the adjustments below have to follow it.
  jpeg_set_defaults(&cinfo);
  if (spec.cmyk == JpegSpec::kAdobeYcck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  if (spec.cmyk == JpegSpec::kPlainCmyk) cinfo.write_Adobe_marker = FALSE;
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  // By default libjpeg halves the chroma of a YCbCr file in both directions; factors of 1 keep
  // every component at full size.
  if (spec.fullChroma) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  // The scan script depends on the number of components and the colour space, so both must be
  // final by now.
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers are accepted only between jpeg_start_compress and the first scanline.
  if (spec.exifOrientation != 0) {
    // A big-endian TIFF block ("MM") whose only directory starts 8 bytes after the "MM". The SHORT
    // value fills the first two of the entry's four value bytes; the other two are padding.
    const std::uint8_t exif[] = {'E',  'x',
                                 'i',  'f',
                                 0,    0,
                                 'M',  'M',
                                 0,    42,
                                 0,    0,
                                 0,    8,
                                 0,    1,  // one entry
                                 0x01, 0x12,
                                 0,    3,
                                 0,    0,
                                 0,    1,  // orientation, SHORT, 1
                                 0,    std::uint8_t(spec.exifOrientation),
                                 0,    0,
                                 0,    0,
                                 0,    0};  // no next IFD
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  if (!spec.iccProfile.empty()) {
    jpeg_write_icc_profile(&cinfo, spec.iccProfile.data(), unsigned(spec.iccProfile.size()));
  }
  for (const auto& segment : spec.app2) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 2, segment.data(), unsigned(segment.size()));
  }
  std::vector<JSAMPLE> row(std::size_t(image.width) * cinfo.input_components);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = image.at(x, y);
      JSAMPLE* s = &row[std::size_t(x) * cinfo.input_components];
      if (spec.greyscale) {
        // Grey is the green channel alone; red and blue are ignored.
        s[0] = p.g;
      } else if (cmyk) {
        // Ink for the colour: black takes the common part, the inks the rest.
        const int k = 255 - std::max({p.r, p.g, p.b});
        // Scales what black leaves over to the full range, rounded. For (200, 100, 50), k is 55
        // and the inks are 0, 127 and 191. Pure black has nothing left over, and the test for it
        // avoids a division by zero.
        auto ink = [k](int c) {
          return k == 255 ? 0 : 255 - (c * 255 + (255 - k) / 2) / (255 - k);
        };
        int values[4] = {ink(p.r), ink(p.g), ink(p.b), k};
        for (int i = 0; i < 4; ++i) {
          // Adobe's writers store 255 - ink.
          s[i] = JSAMPLE(spec.cmyk == JpegSpec::kPlainCmyk ? values[i] : 255 - values[i]);
        }
      } else {
        s[0] = p.r;
        s[1] = p.g;
        s[2] = p.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // `out` and `outSize` are final only after this call, so the copy must come after it.
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  // jpeg_destroy_compress does not release the memory destination's buffer.
  std::free(out);
  return bytes;
}

// ---- PNG ------------------------------------------------------------------------------------

namespace {
// libpng delivers the file in pieces; the pointer given to png_set_write_fn is the vector they are
// appended to.
void PngWriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + length);
}
void PngFlushNothing(png_structp) {}
}  // namespace

std::vector<std::uint8_t> EncodePng(const PngSpec& s) {
  std::vector<std::uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no handler of our own, libpng reports an error by jumping back here with a non-zero
  // result.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed writing a fixture");
  png_set_write_fn(png, &bytes, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  for (const Rgb& c : s.palette) plte.push_back({c.r, c.g, c.b});
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
  png_color_16 trans{};
  // At most one kind of transparency is written, palette alpha first. A negative grey or red value
  // means none; green and blue are not tested.
  if (!s.paletteAlpha.empty()) {
    png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  } else if (s.transparentGrey >= 0) {
    trans.gray = png_uint_16(s.transparentGrey);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  } else if (s.transparentRgb[0] >= 0) {
    trans.red = png_uint_16(s.transparentRgb[0]);
    trans.green = png_uint_16(s.transparentRgb[1]);
    trans.blue = png_uint_16(s.transparentRgb[2]);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  }
  if (!s.iccProfile.empty()) {
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, s.iccProfile.data(),
                 png_uint_32(s.iccProfile.size()));
  }
  if (s.srgbChunk) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const int channels = s.colourType == 2 ? 3 : s.colourType == 4 ? 2 : s.colourType == 6 ? 4 : 1;
  // Rounds up to whole bytes: nine 1-bit grey samples take (9 + 7) / 8 = 2.
  const std::size_t rowBytes = (std::size_t(s.width) * channels * s.bitDepth + 7) / 8;
  // The whole picture is held because an interlaced file is written in several passes over the
  // rows. The zero fill matters, as samples under 16 bits are ORed in.
  std::vector<std::vector<std::uint8_t>> rows(std::size_t(s.height),
                                              std::vector<std::uint8_t>(rowBytes, 0));
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const std::uint32_t v = s.sample(x, y, c);
        const std::size_t bit = (std::size_t(x) * channels + c) * s.bitDepth;
        auto& row = rows[std::size_t(y)];
        // PNG stores 16-bit samples high byte first.
        if (s.bitDepth == 16) {
          row[bit / 8] = std::uint8_t(v >> 8);
          row[bit / 8 + 1] = std::uint8_t(v);
        } else {
          // Samples fill a byte from its high end: at 2 bits the second one shifts by 4. At 8 bits
          // the shift is 0. Samples must fit the depth, as nothing masks them.
          row[bit / 8] |= std::uint8_t(v << (8 - s.bitDepth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// ---- GIF ------------------------------------------------------------------------------------

namespace {
// giflib takes a returned count other than `length` as a failed write.
int GifWriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  v->insert(v->end(), data, data + length);
  return length;
}
}  // namespace

std::vector<std::uint8_t> EncodeGif(const GifSpec& s) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, GifWriteToVector, &error);
  if (gif == nullptr) throw std::runtime_error("giflib failed opening a fixture");
  // Must come before the screen descriptor, when the signature is written; the transparency
  // extension belongs to GIF89a.
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colours;
  for (const Rgb& c : s.colours) colours.push_back({c.r, c.g, c.b});
  // giflib makes a map only for a power of two of colours, and returns null otherwise.
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  auto check = [&](int status) {
    if (status == GIF_ERROR) throw std::runtime_error("giflib failed writing a fixture");
  };
  check(EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, s.localMap ? nullptr : map));
  auto frame = [&](int seed) {
    if (s.transparentIndex >= 0) {
      // The flag 1 says a transparent index is present; the two zeros are the delay. The block
      // applies to the image that follows, so each frame writes its own.
      const GifByteType gce[4] = {1, 0, 0, GifByteType(s.transparentIndex)};
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce));
    }
    check(EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced,
                           s.localMap ? map : nullptr));
    std::vector<GifPixelType> line(std::size_t(s.width));
    auto put = [&](int y) {
      // Seed 1 flips the lowest bit of each index, so the second frame differs from the first at
      // every pixel. With a power of two of colours, an index in range stays in range.
      for (int x = 0; x < s.width; ++x) line[std::size_t(x)] = GifPixelType(s.index(x, y) ^ seed);
      check(EGifPutLine(gif, line.data(), s.width));
    };
    if (s.interlaced) {
      // giflib stores lines in the order it is given them, so the four interlace passes are made
      // here. Ten rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = start[p]; y < s.height; y += step[p]) put(y);
      }
    } else {
      for (int y = 0; y < s.height; ++y) put(y);
    }
  };
  frame(0);
  if (s.secondFrame) frame(1);
  check(EGifCloseFile(gif, &error));
  GifFreeMapObject(map);
  return bytes;
}

// Greedy LZW: the longest string already in the table is extended until it is new, then its code
// is sent and the longer string entered. Indices 1, 1, 1 at code size 2 give the codes 4 (clear),
// 1, 6, 5 (end), three bits each, packed as 8C 0B and returned as 02 8C 0B 00. Indices must be
// below 1 << codeSize, or they would be taken for control codes.
std::vector<std::uint8_t> GifLzwData(int codeSize, const std::vector<std::uint16_t>& indices) {
  const int clear = 1 << codeSize;
  std::vector<std::uint8_t> data;
  std::uint32_t pendingBits = 0;
  int pendingCount = 0;
  // The decoder's state, which decides the width of each code: its next entry and whether the
  // code it reads is the first after a clear (which makes no entry).
  int decoderNext = clear + 2, width = codeSize + 1;
  bool first = true;
  auto emit = [&](int code) {
    // Codes are packed from the low bit up. At most 7 bits wait from before, so with a 12-bit code
    // the 32-bit store is ample.
    pendingBits |= std::uint32_t(code) << pendingCount;
    pendingCount += width;
    while (pendingCount >= 8) {
      data.push_back(std::uint8_t(pendingBits));
      pendingBits >>= 8;
      pendingCount -= 8;
    }
    // The clear code itself still goes out at the old width; only what follows starts again at the
    // narrowest.
    if (code == clear) {
      decoderNext = clear + 2;
      width = codeSize + 1;
      first = true;
      return;
    }
    // The decoder enters a string one code later than the encoder, so the width follows its count,
    // not `next`. At code size 2 it starts at entry 6; the third code after a clear brings it to
    // 8, and codes then take 4 bits. Width stops at 12.
    if (!first && decoderNext < 4096 && ++decoderNext == 1 << width && width < 12) ++width;
    first = false;
  };
  std::map<std::pair<int, int>, int> table;
  int next = clear + 2;
  emit(clear);
  // -1 means no string is pending, which holds only before the first index.
  int prefix = -1;
  for (const std::uint16_t k : indices) {
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    if (const auto it = table.find({prefix, k}); it != table.end()) {
      prefix = it->second;
      continue;
    }
    emit(prefix);
    table[{prefix, k}] = next++;
    // Code 4095 has just been given out, the last that fits in 12 bits. The pending index survives
    // the clear, as `prefix` is set to it afterwards.
    if (next == 4096) {
      emit(clear);
      table.clear();
      next = clear + 2;
    }
    prefix = k;
  }
  if (prefix >= 0) emit(prefix);
  emit(clear + 1);
  if (pendingCount > 0) data.push_back(std::uint8_t(pendingBits));
  std::vector<std::uint8_t> blocks;
  // Each sub-block is led by its length, at most 255: 600 bytes become blocks of 255, 255 and 90.
  // The zero after them ends the data.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    blocks.push_back(std::uint8_t(n));
    blocks.insert(blocks.end(), data.begin() + std::ptrdiff_t(at),
                  data.begin() + std::ptrdiff_t(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

std::vector<std::uint8_t> EncodeHandMadeGif(const HandMadeGif& s) {
  std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
  auto word = [&](int v) {
    f.push_back(std::uint8_t(v));
    f.push_back(std::uint8_t(v >> 8));
  };
  word(s.width);
  word(s.height);
  int mapBits = 1;
  while ((1u << mapBits) < s.globalMap.size()) ++mapBits;
  // The low three bits hold the map's size as a power of two less one, so 4 colours give 0xF1. A
  // map of another size would announce more entries than follow.
  f.push_back(s.globalMap.empty() ? 0 : std::uint8_t(0x80 | 0x70 | (mapBits - 1)));
  f.push_back(0);  // background index
  f.push_back(0);  // aspect ratio
  for (std::size_t i = 0; i < s.globalMap.size(); ++i) {
    f.insert(f.end(), {s.globalMap[i].r, s.globalMap[i].g, s.globalMap[i].b});
  }
  f.push_back(',');
  word(0);
  word(0);
  word(s.width);
  word(s.height);
  f.push_back(s.interlaced ? 0x40 : 0);
  // The decoder derives its clear code and first width from this byte, so it must match the size
  // passed to GifLzwData.
  f.push_back(std::uint8_t(s.codeSize));
  std::vector<std::uint16_t> indices;
  // Rows are gathered in stored order into one run, so an LZW string may continue from one row
  // into the next.
  auto row = [&](int y) {
    for (int x = 0; x < s.width; ++x) indices.push_back(s.index(x, y));
  };
  if (s.interlaced) {
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
      for (int y = start[p]; y < s.height; y += step[p]) row(y);
    }
  } else {
    for (int y = 0; y < s.height; ++y) row(y);
  }
  const std::vector<std::uint8_t> data = GifLzwData(s.codeSize, indices);
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(';');
  return f;
}

// Replaces any existing file. A failed open leaves the stream in error, so the single check after
// the write reports that as well.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty vector, the same as an empty file, and no exception.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace jx::test
