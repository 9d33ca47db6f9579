// Pictures read by rows: every variant gives LoadPicture's rows byte for byte whatever the bands
// asked for; damage raises 481 from the open or from Read; pictures too large to hold whole are
// still read by rows, with one file descriptor each.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx::test {
namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

// Every row of `rows`, asked for in bands of `band` rows (the last band what is left).
Rows ReadAll(platform::PictureRows& rows, std::int32_t band) {
  const auto& info = rows.Info();
  Rows out(std::size_t(info.height), std::vector<std::uint8_t>(std::size_t(info.width) * 3));
  std::vector<std::uint8_t*> pointers;
  while (rows.RowsRead() < info.height) {
    const std::int32_t first = rows.RowsRead();
    const std::int32_t n = std::min(band, info.height - first);
    pointers.clear();
    for (std::int32_t i = 0; i < n; ++i) pointers.push_back(out[std::size_t(first + i)].data());
    rows.Read(pointers.data(), n);
    EXPECT_EQ(rows.RowsRead(), first + n);
  }
  return out;
}

// "" when `rows` are the picture's rows top to bottom, else where they differ first.
std::string CompareRows(const Rows& rows, const platform::Bitmap& picture) {
  if (rows.size() != std::size_t(picture.Height())) return "row count differs";
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    const auto& row = rows[std::size_t(y)];
    if (row.size() != std::size_t(picture.Width()) * 3) return "row width differs";
    if (std::memcmp(row.data(), picture.TopRow(y), row.size()) != 0) {
      return "row " + std::to_string(y) + " differs";
    }
  }
  return {};
}

// Bitmaps taller than a band of 64 rows, or with rows wide enough that a band holds fewer,
// so that bands are read from many places in the file.
std::vector<PictureCase> BandedBmpCases() {
  std::vector<PictureCase> cases;
  auto add = [&](std::string name, BmpSpec s, const std::function<std::uint32_t(int, int)>& raw) {
    const bool topDown = s.height < 0;
    const std::int32_t h = topDown ? -s.height : s.height;
    s.pixelData = PackRows(s.width, h, s.bitCount, topDown, raw);
    cases.push_back({std::move(name), EncodeBmp(s), {}, s.bitCount});
  };
  auto spec = [](std::int32_t w, std::int32_t h, int bits) {
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    return s;
  };
  auto colour = [](int x, int y) {
    return std::uint32_t(x) * 7 + std::uint32_t(y) * 131 + std::uint32_t(x ^ y) * 65536;
  };
  add("Tall24BottomUp", spec(13, 150, 24), colour);
  add("Tall24TopDown", spec(13, -150, 24), colour);
  add("Wide24BottomUp", spec(23000, 125, 24), colour);  // 60 rows to a band
  BmpSpec indexed = spec(11, 139, 8);
  for (int i = 0; i < 256; ++i) {
    indexed.palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)});
  }
  add("Tall8BottomUp", indexed, [](int x, int y) { return std::uint32_t(x + y * 3) % 256; });
  indexed.bitCount = 1;
  indexed.height = -139;
  indexed.palette.resize(2);
  add("Tall1TopDown", indexed, [](int x, int y) { return std::uint32_t(x + y) % 2; });
  BmpSpec fields = spec(9, 100, 16);
  fields.compression = 3;
  fields.masks = {0xF800, 0x7E0, 0x1F};
  add("Tall16BottomUp565", fields,
      [](int x, int y) { return std::uint32_t(x * 2311 + y * 97) & 0xFFFF; });
  BmpSpec argb = spec(10, 140, 32);
  argb.headerSize = 124;
  argb.compression = 3;
  argb.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  add("TallAlpha", argb, [](int x, int y) { return std::uint32_t(x * 40503 + y * 2654435761u); });
  add("TallAlphaAllZeroIsOpaque", argb,
      [](int x, int y) { return std::uint32_t(x * 40503 + y * 77) & 0xFFFFFF; });
  // Alpha in one pixel of the top row alone, stored last: found only at the end of the file.
  add("TallAlphaInLastStoredRow", argb, [](int x, int y) {
    return (std::uint32_t(x * 40503 + y * 77) & 0xFFFFFF) | (x == 3 && y == 0 ? 0x80000000u : 0);
  });
  return cases;
}

std::vector<PictureCase> AllCases() {
  std::vector<PictureCase> cases = BmpCases();
  for (PictureCase& c : CodecCases()) cases.push_back(std::move(c));
  for (PictureCase& c : BandedBmpCases()) cases.push_back(std::move(c));
  return cases;
}

class PictureRowsRead : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRowsRead, BandsOfAnySizeGiveTheLoadedRows) {
  const PictureCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file(c.name + ".pic");
  WriteFile(path, c.bytes);
  const auto picture = platform::LoadPicture(path);
  const platform::PictureInfo probe = platform::ProbePicture(path);
  for (std::int32_t band : {1, 7, picture->Height()}) {
    const auto rows = platform::Open(path);
    EXPECT_EQ(rows->Info().width, probe.width);
    EXPECT_EQ(rows->Info().height, probe.height);
    EXPECT_EQ(rows->Info().bitsPerPixel, probe.bitsPerPixel);
    EXPECT_EQ(CompareRows(ReadAll(*rows, band), *picture), "") << "bands of " << band;
  }
  const auto fromMemory = platform::Open(c.bytes.data(), c.bytes.size(), c.name);
  EXPECT_EQ(CompareRows(ReadAll(*fromMemory, 5), *picture), "") << "from memory";
}

TEST_P(PictureRowsRead, AskingPastTheLastRowRaises5) {
  const PictureCase& c = GetParam();
  const auto rows = platform::Open(c.bytes.data(), c.bytes.size(), c.name);
  std::vector<std::uint8_t> row(std::size_t(rows->Info().width) * 3 * 2);
  std::uint8_t* two[2] = {row.data(), row.data() + row.size() / 2};
  ReadAll(*rows, 3);
  try {
    rows->Read(two, 1);
    ADD_FAILURE() << "read past the end";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall);
  }
  EXPECT_THROW(rows->Read(two, -1), RuntimeError);
}

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, PictureRowsRead, ::testing::ValuesIn(AllCases()), CaseName);
// Not among the cases cut short below: a TIFF keeps its directory at its end, and what libtiff
// makes of one cut there (a palette without its colour map read as grey, a second page lost)
// is its own.
INSTANTIATE_TEST_SUITE_P(Tiff, PictureRowsRead, ::testing::ValuesIn(TiffCases()), CaseName);

// "481" when the open or a Read raises 481 naming the file; else what happened. Rows are read
// a few at a time into one small buffer, whatever the picture claims.
std::string OpenAndReadAll(const std::string& path, const std::string& name) {
  try {
    const auto rows = platform::Open(path);
    std::vector<std::uint8_t> band(std::size_t(rows->Info().width) * 3 * 4);
    std::uint8_t* pointers[4];
    for (int i = 0; i < 4; ++i) pointers[i] = band.data() + band.size() / 4 * std::size_t(i);
    while (rows->RowsRead() < rows->Info().height) {
      rows->Read(pointers, std::min(4, rows->Info().height - rows->RowsRead()));
    }
    return "read";
  } catch (const RuntimeError& e) {
    if (e.Number() == err::kInvalidPicture && e.Description() == "Invalid picture (" + name + ")") {
      return "481";
    }
    return std::to_string(e.Number()) + ": " + e.Description();
  }
}

// A picture cut short raises 481 from the open or from a Read, as LoadPicture refuses it.
TEST(PictureRowsErrors, CutShortRaises481) {
  TempDir dir;
  for (const PictureCase& c : AllCases()) {
    for (const std::size_t cut : {std::size_t{0}, std::size_t{20}, c.bytes.size() / 2,
                                  c.bytes.size() - std::min<std::size_t>(c.bytes.size() / 4, 40)}) {
      const std::string name = c.name + "-" + std::to_string(cut) + ".pic";
      WriteFile(dir.file(name),
                std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(cut)));
      EXPECT_EQ(OpenAndReadAll(dir.file(name), name), "481") << name;
    }
  }
}

// Damage in the pixel data is met half-way, by a Read after rows were handed out; the reader
// raises it again rather than going on.
TEST(PictureRowsErrors, DamageFoundHalfWayRaises481FromRead) {
  Image image = MakeImage(64, 96, [](int x, int y) {
    return Rgb{std::uint8_t(x * 4), std::uint8_t(y * 2), std::uint8_t(x ^ y)};
  });
  // libpng reads the compressed data 8 KiB at a time: a noisy picture has much more.
  PngSpec png;
  png.width = png.height = 256;
  png.sample = [](int x, int y, int c) {
    std::uint32_t h =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return (h ^ h >> 15) & 255u;
  };
  GifSpec gif;
  gif.screenWidth = gif.width = 64;
  gif.screenHeight = gif.height = 96;
  for (int i = 0; i < 256; ++i) gif.colours.push_back({std::uint8_t(i), 0, std::uint8_t(255 - i)});
  gif.index = [](int x, int y) { return std::uint8_t((x * 7 + y * 13) % 256); };
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"photo.jpg", EncodeJpeg(image, {.quality = 100})},
      {"cmyk.jpg", EncodeJpeg(image, {.quality = 100, .cmyk = JpegSpec::kAdobeCmyk})},
      {"drawing.png", EncodePng(png)},
      {"drawing.gif", EncodeGif(gif)}};
  TempDir dir;
  for (const auto& [name, whole] : files) {
    auto bytes = whole;
    bytes.resize(bytes.size() * 2 / 3);
    WriteFile(dir.file(name), bytes);
    const auto rows = platform::Open(dir.file(name));
    std::vector<std::uint8_t> row(std::size_t(rows->Info().width) * 3);
    std::uint8_t* one[1] = {row.data()};
    rows->Read(one, 1);  // the top row is whole
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        while (rows->RowsRead() < rows->Info().height) rows->Read(one, 1);
        ADD_FAILURE() << name << " cut short was read";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kInvalidPicture) << name;
        EXPECT_EQ(e.Description(), "Invalid picture (" + name + ")");
      }
    }
    EXPECT_GT(rows->RowsRead(), 0) << name;
    EXPECT_LT(rows->RowsRead(), rows->Info().height) << name;
  }
}

// Where the data of each strip or tile of a TIFF file lies, and how long it is, as libtiff
// reads them.
std::vector<std::pair<std::uint64_t, std::uint64_t>> TiffChunks(
    const std::vector<std::uint8_t>& bytes) {
  TempDir dir;
  WriteFile(dir.file("chunks.tif"), bytes);
  TIFF* tif = TIFFOpen(dir.file("chunks.tif").c_str(), "r");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  if (tif == nullptr) return chunks;
  const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < count; ++i) {
    chunks.emplace_back(TIFFGetStrileOffset(tif, i), TIFFGetStrileByteCount(tif, i));
  }
  TIFFClose(tif);
  return chunks;
}

// The file with the byte count of its only strip (tag 279 of a little-endian file's first
// directory) set to `count`: its data ends early.
std::vector<std::uint8_t> WithStripByteCount(std::vector<std::uint8_t> bytes, std::uint32_t count) {
  auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes.at(at + std::size_t(i));
    return v;
  };
  const std::size_t ifd = get(4, 4);
  for (std::uint32_t i = 0, n = get(ifd, 2); i < n; ++i) {
    const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
    if (get(entry, 2) != 279) continue;
    const int width = get(entry + 2, 2) == TIFF_SHORT ? 2 : 4;
    for (int b = 0; b < width; ++b)
      bytes.at(entry + 8 + std::size_t(b)) = std::uint8_t(count >> 8 * b);
  }
  return bytes;
}

// A TIFF whose data is damaged part-way hands out, read by rows, the rows before the damage as
// they are, then raises 481; loaded whole it raises 481.
TEST(PictureRowsErrors, TiffDamagedPartWayKeepsTheRowsBefore) {
  auto sample = [](int x, int y, int c) { return std::uint32_t(x * 7 + y * 13 + c * 101) % 256; };
  const TiffSpec strips{.width = 40,
                        .height = 48,
                        .rowsPerStrip = 8,
                        .compression = COMPRESSION_ADOBE_DEFLATE,
                        .sample = sample};
  TiffSpec tiles = strips;
  tiles.tile = 16;
  TiffSpec planes = strips;
  planes.planar = true;
  TiffSpec oneStrip = strips;
  oneStrip.rowsPerStrip = 48;
  oneStrip.compression = COMPRESSION_PACKBITS;
  TiffSpec deep = oneStrip;
  deep.samples = 1;
  deep.bits = 12;
  deep.photometric = PHOTOMETRIC_MINISBLACK;
  deep.sample = [](int x, int y, int) { return std::uint32_t(x * 97 + y * 61) % 4096; };
  struct Damage {
    std::string name;
    TiffSpec spec;
    int chunk;    // the strip or tile whose compressed data is spoilt; -1: the data cut short
    int keptMin;  // rows handed out before the damage
    int keptMax;
  };
  const std::vector<Damage> damages = {
      {"strips.tif", strips, 3, 24, 24},       // the fourth strip of eight rows
      {"tiles.tif", tiles, 3 * 2, 32, 32},     // the first tile of the third row of tiles
      {"planes.tif", planes, 6 + 3, 24, 24},   // green's fourth strip
      {"one-strip.tif", oneStrip, -1, 1, 47},  // rows one by one from one strip
      {"one-strip-12-bit.tif", deep, -1, 1, 47}};
  TempDir dir;
  for (const Damage& d : damages) {
    const std::vector<std::uint8_t> whole = EncodeTiff({d.spec});
    const auto chunks = TiffChunks(whole);
    ASSERT_GT(chunks.size(), std::size_t(std::max(d.chunk, 0))) << d.name;
    std::vector<std::uint8_t> bytes = whole;
    if (d.chunk >= 0) {
      // A deflate stream that does not start as one.
      bytes.at(chunks[std::size_t(d.chunk)].first) = 0xFF;
      bytes.at(chunks[std::size_t(d.chunk)].first + 1) = 0xFF;
    } else {
      bytes = WithStripByteCount(bytes, std::uint32_t(chunks[0].second / 2));
    }
    WriteFile(dir.file("whole-" + d.name), whole);
    WriteFile(dir.file(d.name), bytes);
    const auto intact = platform::LoadPicture(dir.file("whole-" + d.name));
    EXPECT_EQ(platform::ProbePicture(dir.file(d.name)).height, 48) << d.name;
    EXPECT_EQ(OpenAndReadAll(dir.file(d.name), d.name), "481") << d.name;
    try {
      platform::LoadPicture(dir.file(d.name));
      ADD_FAILURE() << d.name << " was loaded";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Description(), "Invalid picture (" + d.name + ")");
    }

    const auto rows = platform::Open(dir.file(d.name));
    std::vector<std::uint8_t> row(std::size_t(rows->Info().width) * 3);
    std::uint8_t* one[1] = {row.data()};
    try {
      while (rows->RowsRead() < rows->Info().height) {
        rows->Read(one, 1);
        const std::int32_t y = rows->RowsRead() - 1;
        ASSERT_EQ(std::memcmp(row.data(), intact->TopRow(y), row.size()), 0)
            << d.name << " row " << y;
      }
      ADD_FAILURE() << d.name << " was read to its end";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidPicture) << d.name;
    }
    EXPECT_GE(rows->RowsRead(), d.keptMin) << d.name;
    EXPECT_LE(rows->RowsRead(), d.keptMax) << d.name;
  }
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A PNG of one colour at any size, made in little time and memory: a few rows are deflated
// once, with nothing before them to refer to, and their compressed blocks repeated.
std::vector<std::uint8_t> UniformPng(std::uint32_t width, std::uint32_t height, Rgb colour) {
  constexpr std::uint32_t kRowsPerBlock = 100;
  std::vector<std::uint8_t> raw;
  for (std::uint32_t r = 0; r < kRowsPerBlock; ++r) {
    raw.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {colour.r, colour.g, colour.b});
  }
  auto deflateRows = [&](std::uint32_t rows) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size() / kRowsPerBlock * rows);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);  // byte-aligned, no final block
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  };
  const std::uint32_t rowBytes = 1 + width * 3;
  std::vector<std::uint8_t> idat = {0x78, 0xDA};
  uLong adler = adler32(0, nullptr, 0);
  const auto block = deflateRows(kRowsPerBlock);
  const uLong blockAdler = adler32(1, raw.data(), uInt(raw.size()));
  for (std::uint32_t r = 0; r + kRowsPerBlock <= height; r += kRowsPerBlock) {
    idat.insert(idat.end(), block.begin(), block.end());
    adler = adler32_combine(adler, blockAdler, z_off_t(raw.size()));
  }
  if (const std::uint32_t rest = height % kRowsPerBlock; rest != 0) {
    const auto tail = deflateRows(rest);
    idat.insert(idat.end(), tail.begin(), tail.end());
    adler = adler32_combine(adler, adler32(1, raw.data(), uInt(rest * rowBytes)),
                            z_off_t(rest * rowBytes));
  }
  idat.insert(idat.end(), {0x03, 0x00});  // an empty final block
  PutBigEndian(idat, std::uint32_t(adler));

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBigEndian(ihdr, width);
  PutBigEndian(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", {});
  return png;
}

std::string ExpectTooLargeToLoad(const std::string& path, const std::string& name) {
  try {
    platform::LoadPicture(path);
    return "loaded";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidPicture);
    return e.Description() == "Picture too large (" + name + ")" ? "" : e.Description();
  }
}

// 2.7 GB of pixels: past what LoadPicture holds, but probed and read by rows.
TEST(PictureRowsLarge, PngOf30000SquareIsReadByRows) {
  const Rgb colour{10, 200, 30};
  const auto bytes = UniformPng(30000, 30000, colour);
  ASSERT_LT(bytes.size(), std::size_t{8} << 20);
  TempDir dir;
  const std::string path = dir.file("big.png");
  WriteFile(path, bytes);
  const auto info = platform::ProbePicture(path);
  EXPECT_EQ(info.width, 30000);
  EXPECT_EQ(info.height, 30000);
  EXPECT_EQ(ExpectTooLargeToLoad(path, "big.png"), "");

  const auto rows = platform::Open(path);
  EXPECT_EQ(rows->Info().width, 30000);
  EXPECT_EQ(rows->Info().height, 30000);
  std::vector<std::uint8_t> band(30000 * 3 * 16);
  std::vector<std::uint8_t*> pointers;
  for (int i = 0; i < 16; ++i) pointers.push_back(band.data() + i * 30000 * 3);
  for (int b = 0; b < 10; ++b) rows->Read(pointers.data(), 16);
  EXPECT_EQ(rows->RowsRead(), 160);
  for (std::size_t i = 0; i < band.size(); i += 3) {
    ASSERT_EQ(band[i], colour.b);
    ASSERT_EQ(band[i + 1], colour.g);
    ASSERT_EQ(band[i + 2], colour.r);
  }
}

// A bottom-up bitmap of 900 MB (a sparse file: all zero, palette index 0) reads its top rows
// from the end of the file.
TEST(PictureRowsLarge, BitmapOf30000SquareIsReadByRows) {
  BmpSpec s;
  s.width = s.height = 30000;
  s.bitCount = 8;
  s.palette = {{1, 2, 3}, {4, 5, 6}};
  auto header = EncodeBmp(s);
  TempDir dir;
  const std::string path = dir.file("big.bmp");
  WriteFile(path, header);
  const std::uint32_t dataOffset = std::uint32_t(header[10]) | std::uint32_t(header[11]) << 8 |
                                   std::uint32_t(header[12]) << 16 |
                                   std::uint32_t(header[13]) << 24;
  std::filesystem::resize_file(path, std::uint64_t{dataOffset} + 30000ull * 30000ull);
  EXPECT_EQ(platform::ProbePicture(path).width, 30000);
  EXPECT_EQ(ExpectTooLargeToLoad(path, "big.bmp"), "");
  const auto rows = platform::Open(path);
  std::vector<std::uint8_t> row(30000 * 3);
  std::uint8_t* one[1] = {row.data()};
  for (int i = 0; i < 100; ++i) rows->Read(one, 1);
  for (std::size_t i = 0; i < row.size(); i += 3) {
    ASSERT_EQ(row[i], 3);  // blue, green, red of palette entry 0
    ASSERT_EQ(row[i + 1], 2);
    ASSERT_EQ(row[i + 2], 1);
  }
}

// A grey picture's start-of-frame marker's size fields, patched to 65500 square; the file then
// goes on for as many bytes as the probe asks of such a picture (half a bit for each of its
// 8188 x 8188 blocks).
std::vector<std::uint8_t> JpegClaiming65500Square(bool progressive) {
  const Image image = MakeImage(16, 16, [](int x, int y) {
    return Rgb{std::uint8_t(x * 16), std::uint8_t(y * 16), 0};
  });
  auto bytes = EncodeJpeg(image, {.progressive = progressive, .greyscale = true});
  const std::size_t size = bytes.size();
  const std::uint8_t sof = progressive ? 0xC2 : 0xC0;
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == sof) {
      bytes[i + 5] = bytes[i + 7] = 0xFF;  // height, then width: 0xFFDC
      bytes[i + 6] = bytes[i + 8] = 0xDC;
      bytes.resize(size + 8188ull * 8188ull / 16);
      return bytes;
    }
  }
  ADD_FAILURE() << "no start of frame";
  return bytes;
}

// A baseline JPEG claiming 65500 square streams (its data then ends half-way); a progressive
// one must keep every coefficient, past the decoder's memory cap: refused as too large.
TEST(PictureRowsLarge, JpegsPastTheLimitStreamOrSayTheyAreTooLarge) {
  TempDir dir;
  const std::string baseline = dir.file("baseline.jpg"), progressive = dir.file("progressive.jpg");
  WriteFile(baseline, JpegClaiming65500Square(false));
  WriteFile(progressive, JpegClaiming65500Square(true));
  EXPECT_EQ(platform::ProbePicture(baseline).width, 65500);
  EXPECT_EQ(platform::ProbePicture(progressive).width, 65500);
  EXPECT_EQ(ExpectTooLargeToLoad(baseline, "baseline.jpg"), "");
  EXPECT_EQ(ExpectTooLargeToLoad(progressive, "progressive.jpg"), "");

  EXPECT_EQ(OpenAndReadAll(baseline, "baseline.jpg"), "481");
  try {
    platform::Open(progressive);
    ADD_FAILURE() << "progressive opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Description(), "Picture too large (progressive.jpg)");
  }
}

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// The band drawing keeps up to 64 pictures open at once: each holds one descriptor, released
// when it goes; a turned photograph or an interlaced picture held whole costs no more.
TEST(PictureRowsFiles, OneDescriptorPerOpenPicture) {
  TempDir dir;
  std::vector<std::string> paths;
  for (const PictureCase& c : AllCases()) {
    paths.push_back(dir.file(c.name));
    WriteFile(paths.back(), c.bytes);
  }
  const int before = OpenDescriptors();
  {
    std::vector<std::unique_ptr<platform::PictureRows>> open;
    for (const std::string& path : paths) open.push_back(platform::Open(path));
    EXPECT_EQ(OpenDescriptors(), before + int(paths.size()));
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace jx::test
