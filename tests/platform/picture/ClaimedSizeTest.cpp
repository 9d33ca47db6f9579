// A header that claims more pixels than its file could hold is damaged: the probe refuses it as
// an invalid picture before anything of the claimed size is allocated or decoded. Files of one
// colour as each format's own encoder makes them at its most compressing, the most pixels a
// byte can genuinely give, are still read.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>

#include <jpeglib.h>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/heif/HeifCodedBytes.h"
#include "platform/picture/ByteSource.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The colour every genuine file is made of, and its grey.
constexpr Rgb kFlat{90, 160, 30};
constexpr std::uint8_t kGrey = 77;

void PutBig(Bytes& b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * (bytes - 1 - i)));
}
void PutLittle(Bytes& b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
std::uint32_t Little32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::size_t Find(const Bytes& b, const std::string& what) {
  const auto it = std::search(b.begin(), b.end(), what.begin(), what.end());
  return it == b.end() ? std::string::npos : std::size_t(it - b.begin());
}

// ---- PNG ------------------------------------------------------------------------------------

void PngToVector(png_structp png, png_bytep data, size_t length) {
  auto* v = static_cast<Bytes*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + length);
}
void PngFlush(png_structp) {}

// One colour, zlib at its best (level 9), every row filtered the same way.
Bytes FlatPng(int w, int h, int colourType, int depth, bool interlaced) {
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
  png_set_write_fn(png, &bytes, PngToVector, PngFlush);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = colourType == 2 ? 3 : 1;
  Bytes row((std::size_t(w) * std::size_t(channels * depth) + 7) / 8);
  for (std::size_t i = 0; i < row.size(); ++i) {
    row[i] = colourType == 2 ? std::array{kFlat.r, kFlat.g, kFlat.b}[i % 3]
             : depth == 1    ? std::uint8_t(0xFF)
                             : kGrey;
  }
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// A small PNG with another size in its header (and the header's checksum to match).
Bytes PngClaiming(std::uint32_t w, std::uint32_t h, int colourType, int depth,
                  bool interlaced = false) {
  Bytes b = FlatPng(1, 1, colourType, depth, false);
  PutBig(b, 16, w, 4);
  PutBig(b, 20, h, 4);
  b[28] = interlaced ? 1 : 0;
  PutBig(b, 29, crc32(0, b.data() + 12, 17), 4);
  return b;
}

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegFlat {
  int quality = 10;
  bool grey = false;
  bool optimise = true;  // Huffman tables made for the picture: one-bit codes (not with
                         // arithmetic coding, which adapts as it goes)
  bool progressive = false;
  bool arithmetic = false;
};

Bytes FlatJpeg(int w, int h, const JpegFlat& s) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = s.grey ? 1 : 3;
  cinfo.in_color_space = s.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, s.quality, FALSE);
  cinfo.optimize_coding = s.optimise ? TRUE : FALSE;
  cinfo.arith_code = s.arithmetic ? TRUE : FALSE;
  if (s.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(std::size_t(w) * std::size_t(cinfo.input_components));
  for (std::size_t i = 0; i < row.size(); ++i) {
    row[i] = s.grey ? kGrey : std::array{kFlat.r, kFlat.g, kFlat.b}[i % 3];
  }
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

// A 16 x 16 JPEG whose start of frame says 65500 square.
Bytes JpegClaiming65500(const JpegFlat& s) {
  Bytes b = FlatJpeg(16, 16,
                     {.quality = 75,
                      .grey = s.grey,
                      .optimise = false,
                      .progressive = s.progressive,
                      .arithmetic = s.arithmetic});
  for (std::size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] >= 0xC0 && b[i + 1] <= 0xCB && b[i + 1] != 0xC4 &&
        b[i + 1] != 0xC8) {
      PutBig(b, i + 5, 65500, 2);
      PutBig(b, i + 7, 65500, 2);
      return b;
    }
  }
  throw std::runtime_error("no start of frame");
}

// ---- GIF ------------------------------------------------------------------------------------

GifSpec FlatGifSpec(int w, int h, int colours) {
  GifSpec s{.screenWidth = w, .screenHeight = h, .width = w, .height = h};
  s.colours.assign(std::size_t(colours), Rgb{});
  s.colours[1] = kFlat;
  s.index = [](int, int) { return std::uint8_t(1); };
  return s;
}

// ---- WebP -----------------------------------------------------------------------------------

// libwebp's advanced encoder at `method` (0 fastest, 6 most compressing).
Bytes FlatWebp(int w, int h, bool lossless, int method, float quality) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless ? 1 : 0;
  config.method = method;
  config.quality = quality;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.width = w;
  picture.height = h;
  picture.use_argb = lossless ? 1 : 0;
  Bytes rgb(std::size_t(w) * 3 * std::size_t(h));
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = kFlat.r;
    rgb[i + 1] = kFlat.g;
    rgb[i + 2] = kFlat.b;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok =
      WebPPictureImportRGB(&picture, rgb.data(), w * 3) && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  Bytes bytes = ok ? Bytes(writer.mem, writer.mem + writer.size) : Bytes{};
  WebPMemoryWriterClear(&writer);
  return bytes;
}

// A small WebP with its bitstream's size fields changed (a lone VP8 or VP8L chunk).
Bytes WebpClaiming(int w, int h, bool lossless) {
  Bytes b = FlatWebp(64, 64, lossless, 0, 50);
  if (lossless) {
    // VP8L: a signature byte, then 14 bits of width - 1 and 14 of height - 1, least first.
    const std::size_t at = Find(b, "VP8L") + 9;
    std::uint32_t bits = Little32(b, at);
    bits = (bits & ~0x0FFFFFFFu) | std::uint32_t(w - 1) | std::uint32_t(h - 1) << 14;
    PutLittle(b, at, bits, 4);
  } else {
    // VP8: a frame tag, the start code, then 14 bits each of width and height.
    const std::size_t at = Find(b, "VP8 ") + 8 + 6;
    PutLittle(b, at, std::uint32_t(w), 2);
    PutLittle(b, at + 2, std::uint32_t(h), 2);
  }
  return b;
}

// ---- TIFF -----------------------------------------------------------------------------------

struct TiffFlat {
  int compression = COMPRESSION_ADOBE_DEFLATE;
  int bits = 8;
  int samples = 3;
  int tile = 0;              // tile side, or 0 for one strip of every row
  int rowsPerStrip = 0;      // 0: the whole picture
  std::vector<Bytes> raw{};  // strips written as they are (a claim), instead of rows
};

Bytes WriteTiff(int w, int h, const TiffFlat& s) {
  TempDir dir;
  const std::string path = dir.file("flat.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(s.samples));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(s.bits));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               std::uint16_t(s.samples == 3 ? PHOTOMETRIC_RGB
                             : s.compression >= COMPRESSION_CCITTRLE &&
                                     s.compression <= COMPRESSION_CCITTFAX4
                                 ? PHOTOMETRIC_MINISWHITE
                                 : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(s.compression));
  if (s.compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9);
  if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 10);
  const std::size_t rowBytes = (std::size_t(w) * std::size_t(s.samples * s.bits) + 7) / 8;
  Bytes row(rowBytes);
  for (std::size_t i = 0; i < row.size(); ++i) {
    row[i] = s.samples == 3 ? std::array{kFlat.r, kFlat.g, kFlat.b}[i % 3]
             : s.bits == 1  ? std::uint8_t(0)
                            : kGrey;
  }
  if (s.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(s.tile));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(s.tile));
    Bytes tile(std::size_t(TIFFTileSize(tif)));
    for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = row[i % row.size()];
    for (int y = 0; y < h; y += s.tile) {
      for (int x = 0; x < w; x += s.tile) {
        TIFFWriteTile(tif, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, 0);
      }
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.rowsPerStrip ? s.rowsPerStrip : h));
    if (s.raw.empty()) {
      for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
    } else {
      for (std::size_t i = 0; i < s.raw.size(); ++i) {
        Bytes strip = s.raw[i];
        TIFFWriteRawStrip(tif, std::uint32_t(i), strip.data(), tmsize_t(strip.size()));
      }
    }
  }
  TIFFClose(tif);
  return ReadFile(path);
}

// A classic little-endian TIFF's strip offsets and byte counts, rewritten by `change(i, offset,
// count)`.
void RewriteStrips(
    Bytes& b, const std::function<void(std::uint32_t, std::uint32_t&, std::uint32_t&)>& change) {
  const std::uint32_t ifd = Little32(b, 4);
  const unsigned entries = unsigned(b[ifd]) | unsigned(b[ifd + 1]) << 8;
  std::size_t offsets = 0, counts = 0;
  std::uint32_t n = 0;
  for (unsigned e = 0; e < entries; ++e) {
    const std::size_t at = ifd + 2 + 12 * std::size_t(e);
    const unsigned tag = unsigned(b[at]) | unsigned(b[at + 1]) << 8;
    const unsigned type = unsigned(b[at + 2]) | unsigned(b[at + 3]) << 8;
    if ((tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS) && type != TIFF_LONG) {
      throw std::runtime_error("strips not listed as four-byte numbers");
    }
    n = Little32(b, at + 4);
    if (tag == TIFFTAG_STRIPOFFSETS) offsets = n == 1 ? at + 8 : Little32(b, at + 8);
    if (tag == TIFFTAG_STRIPBYTECOUNTS) counts = n == 1 ? at + 8 : Little32(b, at + 8);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t offset = Little32(b, offsets + 4 * i), count = Little32(b, counts + 4 * i);
    change(i, offset, count);
    PutLittle(b, offsets + 4 * i, offset, 4);
    PutLittle(b, counts + 4 * i, count, 4);
  }
}

// ---- HEIF -----------------------------------------------------------------------------------

heif_error HeifToVector(heif_context*, const void* data, size_t size, void* user) {
  auto* v = static_cast<Bytes*>(user);
  v->insert(v->end(), static_cast<const std::uint8_t*>(data),
            static_cast<const std::uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// One colour through libheif's encoder for `format`; empty when this machine has none.
Bytes FlatHeif(int w, int h, heif_compression_format format) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(),
                                                             heif_context_free);
  heif_encoder* raw = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), format, &raw).code != heif_error_Ok) return {};
  std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(raw, heif_encoder_release);
  if (format == heif_compression_HEVC) {
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
    heif_encoder_set_parameter(encoder.get(), "x265:pools", "none");
    heif_encoder_set_parameter(encoder.get(), "x265:frame-threads", "1");
  } else {
    heif_encoder_set_parameter(encoder.get(), "speed", "9");
    heif_encoder_set_parameter(encoder.get(), "threads", "1");
  }
  heif_encoder_set_lossy_quality(encoder.get(), 50);
  heif_image* rawImage = nullptr;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
  heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::memcpy(plane + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 3,
                  std::array{kFlat.r, kFlat.g, kFlat.b}.data(), 3);
    }
  }
  if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code !=
      heif_error_Ok) {
    return {};
  }
  Bytes bytes;
  heif_writer writer{1, HeifToVector};
  if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok) return {};
  return bytes;
}

Bytes Box(const char* type, const Bytes& payload) {
  Bytes b(8);
  PutBig(b, 0, payload.size() + 8, 4);
  std::memcpy(&b[4], type, 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
Bytes FullBox(const char* type, int version, const Bytes& payload) {
  Bytes p{std::uint8_t(version), 0, 0, 0};
  p.insert(p.end(), payload.begin(), payload.end());
  return Box(type, p);
}
Bytes Be(std::uint64_t v, int bytes) {
  Bytes b(std::size_t(bytes), 0);
  PutBig(b, 0, v, bytes);
  return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The payload of the box at `path` (top-level boxes, then children of meta, iprp, ipco, each a
// plain box but meta).
Bytes BoxAt(const Bytes& file, std::vector<std::string> path, bool whole = false) {
  std::size_t at = 0, end = file.size();
  for (std::size_t level = 0; level < path.size(); ++level) {
    while (at + 8 <= end) {
      const std::size_t size = (std::size_t(file[at]) << 24) | (std::size_t(file[at + 1]) << 16) |
                               (std::size_t(file[at + 2]) << 8) | file[at + 3];
      if (std::memcmp(&file[at + 4], path[level].data(), 4) == 0) {
        if (level + 1 == path.size()) {
          return whole ? Bytes(file.begin() + std::ptrdiff_t(at),
                               file.begin() + std::ptrdiff_t(at + size))
                       : Bytes(file.begin() + std::ptrdiff_t(at + 8),
                               file.begin() + std::ptrdiff_t(at + size));
        }
        end = at + size;
        at += path[level] == "meta" ? 12 : 8;
        break;
      }
      at += size;
    }
  }
  throw std::runtime_error("no box " + path.back());
}

// A tile of 512 x 512 libheif made (made once: encoding takes a while); empty without an HEVC
// encoder.
const Bytes& Tile512() {
  static const Bytes tile = FlatHeif(512, 512, heif_compression_HEVC);
  return tile;
}

enum class GridTiles {
  kOneItemRepeated,     // every cell names the same tile item
  kItemsSharingData,    // an item per cell, all at the same bytes
  kItemsOverWholeFile,  // an item per cell, each said to be the whole file (metadata included)
};

// A grid of `side` x `side` pixels built around one tile libheif made: its tiles all come from
// that tile's few bytes of data.
Bytes HeifGrid(const Bytes& tileFile, int side, GridTiles tiles) {
  const Bytes hvcC = BoxAt(tileFile, {"meta", "iprp", "ipco", "hvcC"}, true);
  const Bytes tileSpe = BoxAt(tileFile, {"meta", "iprp", "ipco", "ispe"}, true);
  const Bytes data = BoxAt(tileFile, {"mdat"});
  const int tileSide =
      int(tileSpe[12]) << 24 | int(tileSpe[13]) << 16 | int(tileSpe[14]) << 8 | int(tileSpe[15]);
  const int cells = (side + tileSide - 1) / tileSide;
  const int count = cells * cells;
  const Bytes grid =
      Bytes{0, 0, std::uint8_t(cells - 1), std::uint8_t(cells - 1)} + Be(side, 2) + Be(side, 2);
  std::vector<int> items;
  for (int i = 0; i < count; ++i) items.push_back(tiles == GridTiles::kOneItemRepeated ? 2 : 2 + i);
  const int distinct = tiles == GridTiles::kOneItemRepeated ? 1 : count;

  const Bytes ftyp =
      Box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
  auto meta = [&](std::size_t dataAt) {
    // iloc version 0: four-byte offsets and lengths, no base offsets.
    Bytes iloc = Bytes{0x44, 0x00} + Be(std::uint64_t(distinct + 1), 2) + Be(1, 2) + Be(0, 2) +
                 Be(1, 2) + Be(dataAt, 4) + Be(grid.size(), 4);
    for (int i = 0; i < distinct; ++i) {
      const bool whole = tiles == GridTiles::kItemsOverWholeFile;
      iloc = iloc + Be(std::uint64_t(2 + i), 2) + Be(0, 2) + Be(1, 2) +
             Be(whole ? 0 : dataAt + grid.size(), 4) + Be(whole ? 0 : data.size(), 4);
    }
    Bytes infe = FullBox("infe", 2, Be(1, 2) + Be(0, 2) + Bytes{'g', 'r', 'i', 'd', 0});
    for (int i = 0; i < distinct; ++i) {
      infe = infe + FullBox("infe", 2,
                            Be(std::uint64_t(2 + i), 2) + Be(0, 2) + Bytes{'h', 'v', 'c', '1', 0});
    }
    Bytes references = Be(1, 2) + Be(std::uint64_t(count), 2);
    for (const int item : items) references = references + Be(std::uint64_t(item), 2);
    // Properties: 1 the decoder's configuration, 2 the tile's size, 3 the grid's.
    const Bytes ipco = Box("ipco", hvcC + tileSpe + FullBox("ispe", 0, Be(side, 4) + Be(side, 4)));
    Bytes ipma = Be(std::uint64_t(distinct + 1), 4) + Be(1, 2) + Bytes{1, 3};
    for (int i = 0; i < distinct; ++i)
      ipma = ipma + Be(std::uint64_t(2 + i), 2) + Bytes{2, 0x81, 2};
    return FullBox("meta", 0,
                   FullBox("hdlr", 0, Be(0, 4) + Bytes{'p', 'i', 'c', 't'} + Bytes(13, 0)) +
                       FullBox("pitm", 0, Be(1, 2)) + FullBox("iloc", 0, iloc) +
                       FullBox("iinf", 0, Be(std::uint64_t(distinct + 1), 2) + infe) +
                       FullBox("iref", 0, Box("dimg", references)) +
                       Box("iprp", ipco + FullBox("ipma", 0, ipma)));
  };
  const std::size_t dataAt = ftyp.size() + meta(0).size() + 8;
  return ftyp + meta(dataAt) + Box("mdat", grid + data);
}

// ---- Run-length bitmaps ---------------------------------------------------------------------

// RLE8 rows as encoders write them: runs of 255 and the rest, each row ended; or, `empty`, rows
// that end at once (the background, as a sparse picture's are).
Bytes RunLengthBmp(int w, int h, bool empty) {
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.bitCount = 8;
  s.compression = 1;
  s.palette = {Rgb{}, kFlat};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; !empty && x < w; x += 255) {
      s.pixelData.insert(s.pixelData.end(), {std::uint8_t(std::min(255, w - x)), 1});
    }
    s.pixelData.insert(s.pixelData.end(), {0, 0});
  }
  s.pixelData.insert(s.pixelData.end(), {0, 1});
  return EncodeBmp(s);
}

Bytes RunLengthClaim(int w, int h, bool four) {
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.bitCount = four ? 4 : 8;
  s.compression = four ? 2 : 1;
  s.palette = {Rgb{}, kFlat};
  s.pixelData = {2, 1, 0, 1};  // two pixels, then the end of the bitmap
  return EncodeBmp(s);
}

// ---- The cases ------------------------------------------------------------------------------

struct Claim {
  std::string name;
  std::function<Bytes()> make;
};

std::vector<Claim> HostileClaims() {
  std::vector<Claim> c;
  c.push_back({"png-26000-square.png", [] { return PngClaiming(26000, 26000, 2, 8); }});
  c.push_back({"png-65535-square.png", [] { return PngClaiming(65535, 65535, 2, 8); }});
  c.push_back({"png-interlaced.png", [] { return PngClaiming(26000, 26000, 0, 1, true); }});
  c.push_back({"png-500000000-tall.png", [] { return PngClaiming(1, 500000000, 0, 8); }});
  c.push_back({"png-100000000-wide.png", [] { return PngClaiming(100000000, 1, 2, 8); }});
  c.push_back({"jpeg-baseline.jpg", [] { return JpegClaiming65500({}); }});
  c.push_back({"jpeg-grey.jpg", [] { return JpegClaiming65500({.grey = true}); }});
  c.push_back({"jpeg-progressive.jpg", [] { return JpegClaiming65500({.progressive = true}); }});
  c.push_back({"jpeg-arithmetic.jpg", [] { return JpegClaiming65500({.arithmetic = true}); }});
  c.push_back({"gif-screen.gif", [] {
                 Bytes b = EncodeGif(FlatGifSpec(1, 1, 2));
                 PutLittle(b, 6, 65535, 2);
                 PutLittle(b, 8, 65535, 2);
                 return b;
               }});
  c.push_back({"gif-screen-and-frame.gif", [] {
                 Bytes b = EncodeGif(FlatGifSpec(1, 1, 2));
                 // The frame's descriptor follows the screen's and its colour table.
                 const std::size_t frame = 13 + 3 * (std::size_t{2} << (b[10] & 7));
                 if (b[frame] != ',') throw std::runtime_error("no frame descriptor");
                 for (const std::size_t at : {std::size_t(6), frame + 5}) {
                   PutLittle(b, at, 65535, 2);
                   PutLittle(b, at + 2, 65535, 2);
                 }
                 return b;
               }});
  c.push_back({"webp-lossy.webp", [] { return WebpClaiming(16383, 16383, false); }});
  c.push_back({"webp-lossless.webp", [] { return WebpClaiming(16383, 16383, true); }});
  // A strip of a few bytes for a picture of 26000 square, in each coding.
  for (const auto& [name, compression, bits] :
       std::vector<std::tuple<std::string, int, int>>{{"none", COMPRESSION_NONE, 8},
                                                      {"packbits", COMPRESSION_PACKBITS, 8},
                                                      {"lzw", COMPRESSION_LZW, 8},
                                                      {"deflate", COMPRESSION_ADOBE_DEFLATE, 8},
                                                      {"zstd", COMPRESSION_ZSTD, 8},
                                                      {"fax4", COMPRESSION_CCITTFAX4, 1},
                                                      {"jpeg", COMPRESSION_JPEG, 8}}) {
    if (!TIFFIsCODECConfigured(std::uint16_t(compression))) continue;
    c.push_back(
        {"tiff-" + name + ".tif", [compression, bits] {
           return WriteTiff(
               26000, 26000,
               {.compression = compression, .bits = bits, .samples = 1, .raw = {Bytes(16, 0x80)}});
         }});
  }
  // A strip of a byte for each row, and every strip then said to be the whole file.
  c.push_back({"tiff-strips-sharing-the-file.tif", [] {
                 Bytes b = WriteTiff(26000, 26000,
                                     {.compression = COMPRESSION_ADOBE_DEFLATE,
                                      .samples = 1,
                                      .rowsPerStrip = 1,
                                      .raw = std::vector<Bytes>(26000, Bytes{0})});
                 const auto size = std::uint32_t(b.size());
                 RewriteStrips(b,
                               [size](std::uint32_t, std::uint32_t& offset, std::uint32_t& count) {
                                 offset = 8;
                                 count = size - 8;
                               });
                 return b;
               }});
  c.push_back({"heic-size.heic", [] {
                 Bytes b = FlatHeif(64, 64, heif_compression_HEVC);
                 if (b.empty()) return b;
                 const std::size_t ispe = Find(b, "ispe");
                 PutBig(b, ispe + 8, 26000, 4);
                 PutBig(b, ispe + 12, 26000, 4);
                 return b;
               }});
  for (const auto& [name, tiles] : std::vector<std::pair<std::string, GridTiles>>{
           {"heic-grid-one-tile.heic", GridTiles::kOneItemRepeated},
           {"heic-grid-shared-data.heic", GridTiles::kItemsSharingData},
           {"heic-grid-whole-file.heic", GridTiles::kItemsOverWholeFile}}) {
    c.push_back({name, [tiles] {
                   const Bytes& tile = Tile512();
                   return tile.empty() ? tile : HeifGrid(tile, 16000, tiles);
                 }});
  }
  c.push_back({"bmp-rle8.bmp", [] { return RunLengthClaim(30000, 30000, false); }});
  c.push_back({"bmp-rle4.bmp", [] { return RunLengthClaim(30000, 30000, true); }});
  return c;
}

// Raises 481 "Invalid picture (name)", or (`tooLarge`) also "Picture too large (name)";
// `what` says where it did not.
void ExpectRefused(const std::function<void()>& read, const std::string& name,
                   const std::string& what, bool tooLarge = false) {
  try {
    read();
    ADD_FAILURE() << what << " of " << name << " did not raise";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidPicture) << what << " of " << name;
    if (tooLarge && e.Description() == "Picture too large (" + name + ")") return;
    EXPECT_EQ(e.Description(), "Invalid picture (" + name + ")") << what;
  }
}

// Each is refused as damaged by the probe. The load and the rows refuse it too, none of them
// allocating or decoding anything of the claimed size first (past the 2 GiB a picture held whole
// may take, the load may say it is too large before it looks at the file's length).
TEST(ClaimedSize, TinyFilesClaimingHugePicturesAreDamaged) {
  for (const Claim& claim : HostileClaims()) {
    SCOPED_TRACE(claim.name);
    const Bytes bytes = claim.make();
    if (bytes.empty()) continue;  // no encoder for it on this machine
    ASSERT_LT(bytes.size(), std::size_t{256} << 10);
    const std::string& name = claim.name;
    ExpectRefused([&] { platform::ProbePictureData(bytes.data(), bytes.size(), name); }, name,
                  "probe");
    ExpectRefused([&] { platform::LoadPictureData(bytes.data(), bytes.size(), name); }, name,
                  "load", true);
    ExpectRefused([&] { platform::Open(bytes.data(), bytes.size(), name); }, name, "rows", true);
  }
}

// The same through a file, as the join reads it: the report names the file.
TEST(ClaimedSize, RefusalNamesTheFile) {
  TempDir dir;
  WriteFile(dir.file("huge.png"), PngClaiming(26000, 26000, 2, 8));
  ExpectRefused([&] { platform::ProbePicture(dir.file("huge.png")); }, "huge.png", "probe");
  ExpectRefused([&] { platform::Open(dir.file("huge.png")); }, "huge.png", "rows");
}

struct Genuine {
  std::string name;
  int width, height;
  std::function<Bytes()> make;
  Rgb colour = kFlat;  // what it decodes to
  // Whether the first row is read too: where reading by rows checks the header apart from the
  // probe, and costs no more than a row.
  bool readRow = false;
  int tolerance = 0;
};

constexpr Rgb kGreyRgb{kGrey, kGrey, kGrey};
constexpr Rgb kWhite{255, 255, 255};

// Files of one colour at their encoders' most compressing, each past the size claims are free
// up to (4096 square), so that the bound itself decides.
std::vector<Genuine> GenuineFiles() {
  std::vector<Genuine> g;
  g.push_back({"png-grey.png", 4200, 4200, [] { return FlatPng(4200, 4200, 0, 8, false); },
               kGreyRgb, true});
  g.push_back(
      {"png-1bit.png", 8000, 8000, [] { return FlatPng(8000, 8000, 0, 1, false); }, kWhite, true});
  g.push_back({"png-1bit-interlaced.png", 8000, 8000,
               [] { return FlatPng(8000, 8000, 0, 1, true); }, kWhite});
  // Quality 10 moves a flat colour by up to a few levels in each channel.
  g.push_back({"jpeg-q10-optimised.jpg", 4200, 4200, [] { return FlatJpeg(4200, 4200, {}); }, kFlat,
               true, 16});
  g.push_back({"jpeg-q10-grey.jpg", 4200, 4200, [] { return FlatJpeg(4200, 4200, {.grey = true}); },
               kGreyRgb, true, 16});
  g.push_back({"jpeg-q10-progressive.jpg", 4200, 4200,
               [] { return FlatJpeg(4200, 4200, {.progressive = true}); }});
  g.push_back({"jpeg-q10-arithmetic.jpg", 8000, 8000,
               [] { return FlatJpeg(8000, 8000, {.optimise = false, .arithmetic = true}); }, kFlat,
               true, 16});
  g.push_back({"gif-2-colours.gif", 4200, 4200,
               [] { return EncodeGif(FlatGifSpec(4200, 4200, 2)); }, kFlat, true});
  g.push_back({"gif-256-colours.gif", 4200, 4200,
               [] { return EncodeGif(FlatGifSpec(4200, 4200, 256)); }, kFlat, true});
  // Read whole, but their reading checks the header apart from the probe.
  g.push_back({"webp-lossy.webp", 4200, 4200, [] { return FlatWebp(4200, 4200, false, 2, 0); },
               kFlat, true, 16});
  g.push_back(
      {"webp-lossless.webp", 4200, 4200, [] { return FlatWebp(4200, 4200, true, 1, 100); }});
  for (const auto& [name, compression, samples, tile] :
       std::vector<std::tuple<std::string, int, int, int>>{
           {"none", COMPRESSION_NONE, 1, 0},
           {"packbits", COMPRESSION_PACKBITS, 1, 0},
           {"lzw", COMPRESSION_LZW, 3, 0},
           {"deflate", COMPRESSION_ADOBE_DEFLATE, 1, 0},
           {"deflate-tiles", COMPRESSION_ADOBE_DEFLATE, 1, 256},
           {"zstd", COMPRESSION_ZSTD, 3, 0}}) {
    if (!TIFFIsCODECConfigured(std::uint16_t(compression))) continue;
    g.push_back({"tiff-" + name + ".tif", 4200, 4200, [compression, samples, tile] {
                   return WriteTiff(4200, 4200,
                                    {.compression = compression, .samples = samples, .tile = tile});
                 }});
  }
  g.push_back({"tiff-fax4.tif", 8000, 8000, [] {
                 return WriteTiff(8000, 8000,
                                  {.compression = COMPRESSION_CCITTFAX4, .bits = 1, .samples = 1});
               }});
  g.push_back({"avif.avif", 4100, 4100, [] { return FlatHeif(4100, 4100, heif_compression_AV1); }});
  g.push_back({"bmp-rle8-runs.bmp", 8000, 8000, [] { return RunLengthBmp(8000, 8000, false); }});
  g.push_back(
      {"bmp-rle8-empty-rows.bmp", 4200, 4200, [] { return RunLengthBmp(4200, 4200, true); }});
  return g;
}

class GenuineFile : public testing::TestWithParam<std::size_t> {};

TEST_P(GenuineFile, AtItsEncodersBestIsRead) {
  const Genuine file = GenuineFiles()[GetParam()];
  const Bytes bytes = file.make();
  if (bytes.empty()) GTEST_SKIP() << "no encoder for it on this machine";
  const auto info = platform::ProbePictureData(bytes.data(), bytes.size(), file.name);
  EXPECT_EQ(info.width, file.width);
  EXPECT_EQ(info.height, file.height);
  if (!file.readRow) return;
  const auto rows = platform::Open(bytes.data(), bytes.size(), file.name);
  Bytes row(std::size_t(file.width) * 3);
  std::uint8_t* pointer = row.data();
  rows->Read(&pointer, 1);
  EXPECT_NEAR(row[2], file.colour.r, file.tolerance);
  EXPECT_NEAR(row[1], file.colour.g, file.tolerance);
  EXPECT_NEAR(row[0], file.colour.b, file.tolerance);
}

INSTANTIATE_TEST_SUITE_P(ClaimedSize, GenuineFile,
                         testing::Range<std::size_t>(0, GenuineFiles().size()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           std::string name = GenuineFiles()[param.param].name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The coded data of a HEIF picture is its item's data; of a grid, its tile's data once and its
// own descriptor, however many cells name the tile and whatever the metadata says.
TEST(ClaimedSize, HeifCodedBytesAreTheItemsData) {
  for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
    const Bytes file = FlatHeif(64, 64, format);
    if (file.empty()) continue;
    platform::MemorySource source(file.data(), file.size());
    EXPECT_EQ(platform::HeifCodedBytes(source, 0), BoxAt(file, {"mdat"}).size());
    EXPECT_EQ(source.Position(), 0u);
  }
  const Bytes& tile = Tile512();
  if (tile.empty()) GTEST_SKIP() << "no HEVC encoder";
  const std::size_t data = BoxAt(tile, {"mdat"}).size();
  for (const GridTiles tiles : {GridTiles::kOneItemRepeated, GridTiles::kItemsSharingData,
                                GridTiles::kItemsOverWholeFile}) {
    const Bytes grid = HeifGrid(tile, 26000, tiles);
    platform::MemorySource source(grid.data(), grid.size());
    const std::uint64_t coded = platform::HeifCodedBytes(source, 0);
    if (tiles == GridTiles::kItemsOverWholeFile) {
      // Everything but the metadata: the file type box and the whole media data box.
      EXPECT_EQ(coded, BoxAt(grid, {"ftyp"}, true).size() + BoxAt(grid, {"mdat"}, true).size());
    } else {
      EXPECT_EQ(coded, data + 8);  // the grid's descriptor is 8 bytes
    }
  }
}

// A found file's bytes (a few kilobytes at most); empty when it cannot be read.
Bytes FoundFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  Bytes file(4096);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  return file;
}

// Probing and loading `path` both raise 481, the picture being invalid.
void ExpectProbeAndLoadRefuse(const std::string& path) {
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        platform::ProbePicture(path);
      } else {
        platform::LoadPicture(path);
      }
      ADD_FAILURE() << path << " read at " << which;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidPicture) << e.Description();
    }
  }
}

// libheif decodes a grid or an overlay at the output size its data gives, whatever its stored
// size says: that size is read (past the end of 'idat' too, where libheif reads it) and held to
// the limits before anything is decoded.
TEST(ClaimedSize, HeifGridsAndOverlaysAreCheckedAtTheSizeTheirDataGives) {
  for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
    const Bytes file = FlatHeif(64, 64, format);
    if (file.empty()) continue;
    platform::MemorySource source(file.data(), file.size());
    EXPECT_FALSE(platform::HeifCanvasSize(source, 0).has_value());
  }
  const Bytes& tile = Tile512();
  if (!tile.empty()) {
    const Bytes grid = HeifGrid(tile, 26000, GridTiles::kOneItemRepeated);
    platform::MemorySource source(grid.data(), grid.size());
    const auto size = platform::HeifCanvasSize(source, 0);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 26000u);
    EXPECT_EQ(size->height, 26000u);
    EXPECT_EQ(source.Position(), 0u);
  }
  // A found file: its grid's stored size is 64 x 48, its descriptor's extent runs past 'idat'
  // into bytes that say 14441 x 27759, which libheif allocated (2.8 GB) before it was refused;
  // and the file made an overlay of that size.
  for (const char* name :
       {"heif-grid-larger-than-its-size.heic", "heif-overlay-larger-than-its-size.heic"}) {
    const std::string path = std::string(JX_PICTURE_FIXTURES) + "/" + name;
    const Bytes file = FoundFile(path);
    ASSERT_FALSE(file.empty()) << path;
    platform::MemorySource source(file.data(), file.size());
    const auto size = platform::HeifCanvasSize(source, 0);
    ASSERT_TRUE(size.has_value()) << name;
    EXPECT_EQ(size->width, 14441u) << name;
    EXPECT_EQ(size->height, 27759u) << name;
    ExpectProbeAndLoadRefuse(path);
  }
}

// libheif 1.15 asserts (aborting the program) when it decodes an overlay made from an item the
// file does not have. A found file (the fuzzer's): an overlay of item 129, which is not there.
// It is refused before libheif decodes it; a grid whose tiles are all there is not.
TEST(ClaimedSize, HeifImagesMadeFromMissingItemsAreRefused) {
  const Bytes& tile = Tile512();
  if (!tile.empty()) {
    for (const GridTiles tiles : {GridTiles::kOneItemRepeated, GridTiles::kItemsOverWholeFile}) {
      const Bytes grid = HeifGrid(tile, 1024, tiles);
      platform::MemorySource source(grid.data(), grid.size());
      const platform::HeifDerivation derivation = platform::ReadHeifDerivation(source, 0);
      EXPECT_TRUE(derivation.derived);
      EXPECT_TRUE(derivation.complete);
      EXPECT_EQ(source.Position(), 0u);
    }
  }
  // And one the fuzzer made from it: its references unreadable, the overlay of nothing that
  // libheif then decoded at 14185 x 27759 (2.3 GB).
  for (const char* name :
       {"heif-overlay-of-a-missing-item.heic", "heif-overlay-of-unreadable-references.heic"}) {
    const std::string path = std::string(JX_PICTURE_FIXTURES) + "/" + name;
    const Bytes file = FoundFile(path);
    ASSERT_FALSE(file.empty()) << path;
    platform::MemorySource source(file.data(), file.size());
    EXPECT_FALSE(platform::ReadHeifDerivation(source, 0).complete) << name;
    ExpectProbeAndLoadRefuse(path);
  }
}

}  // namespace
}  // namespace jx::test
