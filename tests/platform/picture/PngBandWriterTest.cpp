/*
 * Builds bitmaps in memory, writes them through PngBandWriter and judges the resulting files from
 * outside: by decoded pixels, chunk layout and CRCs, the inflated stream, PIL where it is
 * installed, and size against a plain libpng file. WriteBands is the shared path: it opens the
 * file, hands over rows in uneven bands, calls Finish and closes the file on return, so a test
 * reads the path only afterwards. ExpectedImage unpacks the source bitmap directly, so the
 * expected pixels do not pass through a PNG. The failure tests drive the writer themselves and
 * leave the check of the raised error to ExpectEncoderFailure.
 */
#include "platform/formats/png/PngBandWriter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "PictureFixtures.h"
#include "Python.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

using platform::Bitmap;
using platform::PngBandWriter;
using platform::RgbQuad;

// Closing also flushes what stdio still buffers. unique_ptr skips the deleter for a null pointer,
// so a failed fopen does not reach fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Distinct colours, so that a decoded colour names its index.
std::vector<RgbQuad> TableOf(int bits) {
  std::vector<RgbQuad> table;
  for (int i = 0; i < (1 << bits); ++i) {
    table.push_back({std::uint8_t(i * 7 % 256), std::uint8_t(255 - i), std::uint8_t(i), 0});
  }
  return table;
}

// Smooth light, edges and noise at 24 bits; at lower depths runs of indices and noise. The
// padding bits past the last pixel are set, which the file must not show.
std::unique_ptr<Bitmap> Pattern(int w, int h, int bits, unsigned seed = 1) {
  auto b = Bitmap::CreateDib(w, h, std::uint16_t(bits),
                             bits == 24 ? std::vector<RgbQuad>{} : TableOf(bits));
  std::minstd_rand random(seed);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->TopRow(y);
    if (bits == 24) {
      for (int x = 0; x < w; ++x) {
        // Light stays within 0 and 1 and noise within 0 and 8, so the largest channel value is 230
        // + 8 = 238. Keep the sums below 256: converting a larger double to uint8_t is undefined.
        const double light = 0.5 + 0.5 * std::sin(x * 0.02) * std::cos(y * 0.015);
        const int noise = int(random() % 9);
        row[3 * x] = std::uint8_t(40 + 150 * light + noise);
        row[3 * x + 1] = std::uint8_t(((x / 23 + y / 17) % 3 == 0 ? 200 : 90) * light + noise);
        row[3 * x + 2] = std::uint8_t(230 - 200 * light + noise);
      }
      continue;
    }
    // Sets the padding bits before any pixel is packed; the loop below then replaces only the bits
    // that belong to pixels.
    std::memset(row, 0xFF, std::size_t(b->Stride()));
    for (int x = 0; x < w; ++x) {
      const unsigned index =
          (x / 5 + y / 3) % 7 == 0 ? unsigned(random()) : unsigned(x / 9 + y / 4);
      const std::size_t bit = std::size_t(x) * bits;
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 starts at bit 12,
      // which is byte 1 with shift 8 - 4 - 4 = 0, the low half.
      const int shift = 8 - bits - int(bit % 8);
      row[bit / 8] = std::uint8_t((row[bit / 8] & ~(((1 << bits) - 1) << shift)) |
                                  ((index % (1u << bits)) << shift));
    }
  }
  return b;
}

// Reads the bitmap's own layout: 24-bit rows hold blue, green, red and are turned round here,
// while lower depths are unpacked with the same shift as in Pattern and looked up in the colour
// table.
Image ExpectedImage(const Bitmap& b) {
  return MakeImage(b.Width(), b.Height(), [&](int x, int y) {
    const std::uint8_t* row = b.TopRow(y);
    if (b.BitCount() == 24) return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    const int bits = b.BitCount();
    const std::size_t bit = std::size_t(x) * bits;
    const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
    const RgbQuad q = b.ColourTable()[std::size_t(index)];
    return Rgb{q.red, q.green, q.blue};
  });
}

// Writes `b` with the band writer, in bands of uneven sizes.
void WriteBands(const Bitmap& b, const std::string& path, int threads) {
  // Declared before the writer and so destroyed after it: the writer's stream stays open for the
  // writer's whole life, even when Write or Finish throws.
  File file(std::fopen(path.c_str(), "wb"));
  ASSERT_TRUE(file);
  PngBandWriter writer(file.get(), b.Width(), b.Height(), b.BitCount(), b.ColourTable(), threads);
  const int bands[] = {1, 7, 64, 3, 200};
  std::vector<const std::uint8_t*> rows;
  for (int y = 0, i = 0; y < b.Height(); ++i) {
    // The last band is cut to the rows left. For 300 rows the bands are 1, 7, 64, 3, 200, 1, 7 and
    // then 17 instead of 64.
    const int count = std::min(bands[i % 5], b.Height() - y);
    rows.clear();
    for (int k = 0; k < count; ++k) rows.push_back(b.TopRow(y + k));
    writer.Write(rows.data(), count);
    y += count;
  }
  writer.Finish();
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// The file's chunks, each checked against its CRC.
std::vector<Chunk> ChunksOf(const std::vector<std::uint8_t>& file) {
  std::vector<Chunk> chunks;
  auto get32 = [&](std::size_t at) {
    return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
           std::uint32_t(file[at + 2]) << 8 | file[at + 3];
  };
  // Skips the eight-byte PNG signature. Each chunk then takes 12 bytes besides its data: length,
  // type and CRC, four bytes each, with numbers stored high byte first.
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = get32(at);
    // A length that runs past the end stops the walk before anything is read there; the check
    // after the loop then reports the leftover bytes.
    if (at + 12 + length > file.size()) break;
    Chunk c{std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8),
            {file.begin() + long(at) + 8, file.begin() + long(at + 8 + length)}};
    // The CRC covers the type and the data but not the length field, hence the start at offset 4
    // and the 4 + length bytes.
    EXPECT_EQ(crc32(0, file.data() + at + 4, 4 + length), get32(at + 8 + length)) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size()) << "bytes after the last whole chunk";
  return chunks;
}

// The IDAT stream inflated by zlib, which checks its header and Adler-32; empty on failure.
std::vector<std::uint8_t> Inflated(const std::vector<Chunk>& chunks, std::size_t expected) {
  std::vector<std::uint8_t> stream;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  // One spare byte exposes a stream that is too long: one extra byte yields a size of expected +
  // 1, and more than that makes uncompress fail for lack of room. Without it, one byte too many
  // would look like any other failure.
  std::vector<std::uint8_t> out(expected + 1);
  uLongf size = uLongf(out.size());
  if (uncompress(out.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Bytes of pixels in a row, without any stride padding, rounded up to whole bytes. Thirteen pixels
// at 4 bits are 52 bits, so (52 + 7) / 8 = 7 bytes.
std::size_t RowBytes(int w, int bits) {
  return bits == 24 ? std::size_t(w) * 3 : (std::size_t(w) * bits + 7) / 8;
}

// Every depth, odd and one-pixel widths, one row and rows enough for many blocks, one and two
// threads: libpng decodes the pixels given, and zlib finds one sound stream of every row.
TEST(PngBandWriter, WritesThePixelsGivenAtEveryDepth) {
  TempDir dir;
  for (int bits : {1, 4, 8, 24}) {
    for (int w : {1, 13, 1001}) {
      // A MiB and a half of rows: several blocks.
      const int many = int(std::max<std::size_t>(300, (3u << 19) / RowBytes(w, bits)));
      for (int h : {1, 2, many}) {
        // One-pixel rows would need from about half a million to a million and a half rows to fill
        // that size, so this pairing is left out.
        if (w == 1 && h == many) continue;
        const auto picture = Pattern(w, h, bits);
        const Image expected = ExpectedImage(*picture);
        for (int threads : {1, 2}) {
          const std::string what = std::to_string(bits) + " bits " + std::to_string(w) + " x " +
                                   std::to_string(h) + " on " + std::to_string(threads);
          // The same name serves every combination; opening it with "wb" empties it first, so no
          // bytes of an earlier picture remain.
          const std::string path = dir.file("t.png");
          WriteBands(*picture, path, threads);
          EXPECT_EQ(ComparePixels(*platform::LoadPicture(path), expected), "") << what;
          const auto chunks = ChunksOf(ReadFile(path));
          // Header, at least one IDAT and the end chunk. This has to be fatal, since front and
          // back need a chunk to refer to.
          ASSERT_GE(chunks.size(), 3u) << what;
          EXPECT_EQ(chunks.front().type, "IHDR");
          EXPECT_EQ(chunks.back().type, "IEND");
          // Each row in the stream is led by one filter byte, hence the + 1.
          const std::size_t raw = std::size_t(h) * (RowBytes(w, bits) + 1);
          EXPECT_EQ(Inflated(chunks, raw).size(), raw) << what;
        }
      }
    }
  }
}

TEST(PngBandWriter, TheFileDoesNotDependOnTheThreads) {
  TempDir dir;
  const auto picture = Pattern(777, 1500, 24, 5);
  // Comparing whole files asks for more than equal pixels: the cuts between blocks, the compressed
  // bytes and the chunk sizes must all be the same for any of these thread counts.
  WriteBands(*picture, dir.file("1.png"), 1);
  WriteBands(*picture, dir.file("2.png"), 2);
  WriteBands(*picture, dir.file("3.png"), 3);
  const auto one = ReadFile(dir.file("1.png"));
  EXPECT_EQ(one, ReadFile(dir.file("2.png")));
  EXPECT_EQ(one, ReadFile(dir.file("3.png")));
}

TEST(PngBandWriter, PilDecodesThePixelsGiven) {
  if (!HavePil()) GTEST_SKIP() << "python3 with PIL (python3-pil) is not installed";
  TempDir dir;
  for (int bits : {1, 8, 24}) {
    const auto picture = Pattern(301, 2000, bits, 9);
    const std::string path = dir.file("p" + std::to_string(bits) + ".png");
    WriteBands(*picture, path, 2);
    const Image expected = ExpectedImage(*picture);
    std::vector<std::uint8_t> rgb;
    for (const Rgb& p : expected.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    WriteFile(path + ".rgb", rgb);
    // Image.open reads only the header, so load forces the pixels to be decoded. Converting to RGB
    // resolves the palette, which lets one byte comparison serve every depth. The newline that
    // print adds is part of the expected answer.
    const std::string out = RunPython(
        "import sys; from PIL import Image; p = sys.argv[1]; im = Image.open(p); "
        "im.load(); print(im.convert('RGB').tobytes() == open(p + '.rgb', 'rb').read())",
        path);
    EXPECT_EQ(out, "True\n") << bits;
  }
}

// Today's single stream: libpng at level 3 with its default filtering.
std::size_t LibpngSize(const Bitmap& b, const std::string& path) {
  File file(std::fopen(path.c_str(), "wb"));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must be set before the first call that can
  // fail while writing.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, png_uint_32(b.Width()), png_uint_32(b.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < b.Height(); ++y) png_write_row(png, b.TopRow(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // The stream position counts bytes still in the buffer, so the size is right although the file
  // has not been closed yet.
  return std::size_t(std::ftell(file.get()));
}

// A screen: flat panels, bars of light and dark marks like text.
std::unique_ptr<Bitmap> ScreenLike(int w, int h) {
  auto b = Bitmap::CreateDib(w, h, 24);
  std::minstd_rand random(3);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->TopRow(y);
    for (int x = 0; x < w; ++x) {
      // Random numbers are drawn only inside the text area, because && stops early. Bars win over
      // text where the two overlap.
      const bool bar = y % 120 < 24, text = y % 18 < 11 && x % 300 > 20 && random() % 3 == 0;
      const std::uint8_t v = text ? std::uint8_t(random() % 2 ? 20 : 120) : 236;
      row[3 * x] = bar ? 200 : v;
      row[3 * x + 1] = bar ? std::uint8_t(90 + y % 120) : v;
      row[3 * x + 2] = bar ? 40 : v;
    }
  }
  return b;
}

TEST(PngBandWriter, IsWithinTwoPercentOfOneStream) {
  TempDir dir;
  const std::pair<const char*, std::unique_ptr<Bitmap>> pictures[] = {
      {"photograph", Pattern(1200, 900, 24, 11)}, {"screen", ScreenLike(1200, 900)}};
  for (const auto& [what, picture] : pictures) {
    const std::size_t single = LibpngSize(*picture, dir.file("single.png"));
    ASSERT_GT(single, 0u);
    WriteBands(*picture, dir.file("bands.png"), 2);
    const double ours = double(ReadFile(dir.file("bands.png")).size());
    EXPECT_LE(ours, double(single) * 1.02) << what << ": " << ours << " against " << single;
  }
}

// Requires both the error number and the exact description, since only the status in the text
// tells one failure from another here. An exception of another type passes through and fails the
// test in GoogleTest.
void ExpectEncoderFailure(const std::function<void()>& write, int status, const std::string& what) {
  try {
    write();
    ADD_FAILURE() << "no error: " << what;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall) << what;
    EXPECT_EQ(e.Description(), "Cannot save the image. GDI+ Error:" + std::to_string(status))
        << what;
  }
}

TEST(PngBandWriter, AFileThatCannotBeWrittenRaises5WithStatus7) {
  const auto picture = Pattern(1001, 3000, 24);
  for (int threads : {1, 2}) {
    // On Linux this device opens normally but refuses every write as if the disk were full, so the
    // error appears only once buffered bytes are pushed out.
    File full(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(full);
    ExpectEncoderFailure(
        [&] {
          PngBandWriter writer(full.get(), picture->Width(), picture->Height(), 24, {}, threads);
          for (int y = 0; y < picture->Height(); ++y) {
            const std::uint8_t* row = picture->TopRow(y);
            writer.Write(&row, 1);
          }
          writer.Finish();
        },
        7, "threads " + std::to_string(threads));
  }
  // A small picture stays in the stream's buffer until the end.
  File full(std::fopen("/dev/full", "wb"));
  ExpectEncoderFailure(
      [&] {
        PngBandWriter writer(full.get(), 1, 1, 24, {}, 2);
        const std::uint8_t pixel[3] = {1, 2, 3};
        const std::uint8_t* row = pixel;
        writer.Write(&row, 1);
        // The error has to surface by this call at the latest. The file is closed only after the
        // check, and FileCloser drops the result of fclose, so a failure met there would go
        // unnoticed.
        writer.Finish();
      },
      7, "one pixel");
}

TEST(PngBandWriter, RefusesWhatAPngCannotTakeWithStatus2) {
  TempDir dir;
  File file(std::fopen(dir.file("x.png").c_str(), "wb"));
  const std::uint8_t pixels[3] = {};
  const std::uint8_t* row = pixels;
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  // The cases that only construct a writer expect the constructor itself to throw. The short table
  // has 2 colours where 4 bits can name 16. All cases share one file, whose contents are not
  // looked at.
  const Case cases[] = {
      {"16 bits", [&] { PngBandWriter(file.get(), 1, 1, 16, {}, 1); }},
      {"no table", [&] { PngBandWriter(file.get(), 1, 1, 8, {}, 1); }},
      {"short table", [&] { PngBandWriter(file.get(), 1, 1, 4, TableOf(1), 1); }},
      {"zero width", [&] { PngBandWriter(file.get(), 0, 1, 24, {}, 1); }},
      {"negative height", [&] { PngBandWriter(file.get(), 1, -1, 24, {}, 1); }},
      {"no threads", [&] { PngBandWriter(file.get(), 1, 1, 24, {}, 0); }},
      {"no file", [&] { PngBandWriter(nullptr, 1, 1, 24, {}, 1); }},
      {"a row too many",
       [&] {
         PngBandWriter w(file.get(), 1, 1, 24, {}, 2);
         w.Write(&row, 1);
         w.Write(&row, 1);
       }},
      {"finished early",
       [&] {
         // One of two rows is given, so Finish must refuse instead of ending an incomplete
         // picture.
         PngBandWriter w(file.get(), 1, 2, 24, {}, 2);
         w.Write(&row, 1);
         w.Finish();
       }},
  };
  for (const Case& c : cases) ExpectEncoderFailure(c.run, 2, c.what);
}

// PNG's largest picture is taken: nothing is held for it before its rows come.
TEST(PngBandWriter, TakesTheLargestSizeWithoutHoldingIt) {
  TempDir dir;
  const std::string path = dir.file("huge.png");
  {
    File file(std::fopen(path.c_str(), "wb"));
    // One row would be 6442450941 bytes, beyond 32 bits, so sizes worked out from the width need
    // 64. No row is written and Finish is not called; leaving the block destroys the writer and
    // then closes the file.
    PngBandWriter writer(file.get(), INT32_MAX, INT32_MAX, 24, {}, 2);
  }
  const auto bytes = ReadFile(path);
  // Eight bytes of signature and the 25-byte IHDR chunk make 33. Width and height start at byte
  // 16, after the signature, the chunk length and the type, four bytes each with the high byte
  // first.
  ASSERT_GE(bytes.size(), 33u);
  const std::vector<std::uint8_t> size(bytes.begin() + 16, bytes.begin() + 24);
  EXPECT_EQ(size, (std::vector<std::uint8_t>{0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace jx::test
