// The GIF writer, its files read back by an independent decoder (Python's PIL).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Python.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/gif/GifBandWriter.h"
#include "platform/formats/gif/GifEncoder.h"

namespace jx {
namespace {

using platform::Bitmap;
using platform::RgbQuad;

// "width height mode", the palette indices top row first, then the first `entries` colours
// of the palette as r,g,b.
std::string PilIndices(const std::string& path, int entries) {
  // Prints three lines, the first like "GIF 13 3". The callers compare the whole text, so spaces
  // and line ends must match too.
  return test::RunPython(
      "import sys; from PIL import Image; im=Image.open(sys.argv[1]);"
      " print(im.format, im.size[0], im.size[1]);"
      " print(' '.join(str(p) for p in im.getdata()));"
      " pal=im.getpalette(); print(' '.join('%d,%d,%d' % tuple(pal[3*i:3*i+3]) for i in "
      "range(" +
          std::to_string(entries) + ")))",
      path);
}

std::vector<RgbQuad> TableOf(int entries) {
  std::vector<RgbQuad> table;
  for (int i = 0; i < entries; ++i) {
    // The second value wraps past 255 (entry 37 gives 259, stored as 3), but 255 - i differs for
    // each of up to 256 entries, so no two colours are equal.
    table.push_back(RgbQuad{static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7),
                            static_cast<std::uint8_t>(i), 0});
  }
  return table;
}

// Sets pixel (x, y), y from the top, to table index `index` in a 1-, 4- or 8-bit bitmap.
void SetIndex(Bitmap& b, int x, int y, int index) {
  std::uint8_t* row = b.TopRow(y);
  switch (b.BitCount()) {
    case 8:
      row[x] = static_cast<std::uint8_t>(index);
      break;
    case 4:
      // Two pixels share a byte, the even x in the high half, and the neighbour's half is kept.
      // Index 5 at x = 3 changes only the low half of row[1].
      row[x / 2] = static_cast<std::uint8_t>(x % 2 == 0 ? (row[x / 2] & 0x0F) | (index << 4)
                                                        : (row[x / 2] & 0xF0) | index);
      break;
    default:
      // Eight pixels share a byte, the leftmost in the top bit: x = 10 is mask 0x20 of row[1]. Any
      // index but 0 sets the bit.
      row[x / 8] = static_cast<std::uint8_t>(index != 0 ? row[x / 8] | (0x80 >> (x % 8))
                                                        : row[x / 8] & ~(0x80 >> (x % 8)));
  }
}

TEST(GifEncoder, WritesTheIndicesAndTheTableOfEveryDepth) {
  if (!test::HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  for (int bits : {1, 4, 8}) {
    const int entries = 1 << bits;
    // A width of 13 leaves the last byte of a row partly used at 1 bit (5 of 8 pixels) and at 4
    // bits (1 of 2), so padding taken for pixels would show.
    auto b = Bitmap::CreateDib(13, 3, static_cast<std::uint16_t>(bits), TableOf(entries));
    ASSERT_TRUE(b);
    std::ostringstream expected;
    expected << "GIF 13 3\n";
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 13; ++x) {
        // The last pixel, x = 12 and y = 2, gives 82: index 82 at 8 bits, 2 at 4 bits and 0 at 1
        // bit.
        const int index = (x * 5 + y * 11) % entries;
        SetIndex(*b, x, y, index);
        // Only the very first pixel goes without a space before it, since PIL returns the rows as
        // one run.
        expected << (x + y == 0 ? "" : " ") << index;
      }
    }
    expected << "\n";
    for (int i = 0; i < entries; ++i) {
      const RgbQuad q = b->ColourTable()[static_cast<std::size_t>(i)];
      expected << (i == 0 ? "" : " ") << int{q.red} << "," << int{q.green} << "," << int{q.blue};
    }
    expected << "\n";
    test::TempDir dir;
    platform::WriteGif(*b, dir.file("o.gif"));
    EXPECT_EQ(PilIndices(dir.file("o.gif"), entries), expected.str()) << bits;
  }
}

// One transparent entry: a table of 4, 32 or 256 entries for rows of one index a byte, read
// back by PIL with its version, its transparent entry and the indices.
TEST(GifEncoder, MarksOneTransparentEntryThatPilFinds) {
  if (!test::HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  struct Case {
    int entries;
    int transparent;
  } cases[] = {{4, 2}, {32, 16}, {256, 255}, {256, 0}};
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = dir.file("t.gif");
    std::ostringstream expected;
    expected << "GIF89a " << c.transparent << "\n";
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      platform::GifBandWriter writer(f, 9, 2, 8, TableOf(c.entries), c.transparent);
      for (int y = 0; y < 2; ++y) {
        std::uint8_t row[9];
        for (int x = 0; x < 9; ++x) {
          // The transparent entry is put at column y of row y; the formula may give it elsewhere
          // too. With 4 entries and entry 2, the first row is 2 3 2 1 0 3 2 1 0.
          row[x] = static_cast<std::uint8_t>(x == y ? c.transparent : (x * 3 + y) % c.entries);
          expected << (x + y == 0 ? "" : " ") << int{row[x]};
        }
        // One row a call, from a buffer that lasts only for this turn of the loop.
        const std::uint8_t* rows[] = {row};
        writer.Write(rows, 1);
      }
      // Finish comes before fclose, as the writer works on this handle, and the file must be
      // closed before Python opens it by path, or buffered bytes could be missing.
      writer.Finish();
      std::fclose(f);
    }
    expected << "\n";
    EXPECT_EQ(test::RunPython("import sys; from PIL import Image; im=Image.open(sys.argv[1]);"
                              " print(im.info['version'].decode(), im.info.get('transparency'));"
                              " print(' '.join(str(p) for p in im.getdata()))",
                              path),
              expected.str())
        << c.entries;
  }
}

TEST(GifEncoder, RefusesATableOrTransparentEntryThatDoesNotFit) {
  test::TempDir dir;
  struct Case {
    int bits;
    int entries;
    int transparent;
  } cases[] = {{8, 4, 4}, {8, 256, 256}, {8, 3, -1}, {4, 4, 1}, {1, 2, -2}};
  for (const Case& c : cases) {
    std::FILE* f = std::fopen(dir.file("r.gif").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    try {
      // The constructor itself must throw. The handle stays with the test, which closes it below
      // in either case.
      platform::GifBandWriter writer(f, 4, 4, c.bits, TableOf(c.entries), c.transparent);
      ADD_FAILURE() << c.bits << " " << c.entries << " " << c.transparent << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Description(), "Cannot save the image. GDI+ Error:2") << c.entries;
    }
    std::fclose(f);
  }
}

void ExpectRefused(const Bitmap& b, const std::string& path, int status) {
  try {
    platform::WriteGif(b, path);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall);
    EXPECT_EQ(e.Description(), "Cannot save the image. GDI+ Error:" + std::to_string(status));
  }
  // Checked after the error, so a file begun and then given up must have been removed.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GifEncoder, RefusesWhatAGifCannotHoldAndLeavesNoFile) {
  test::TempDir dir;
  // Status 2 stands for a picture the format cannot hold: 24 bits a pixel have no palette, and
  // 65536 is one more than a 16-bit size can say. The last bitmap would fit, but its folder is
  // missing, which gives 7.
  ExpectRefused(*Bitmap::CreateDib(4, 4, 24), dir.file("true.gif"), 2);
  ExpectRefused(*Bitmap::CreateDib(65536, 1, 1, TableOf(2)), dir.file("wide.gif"), 2);
  ExpectRefused(*Bitmap::CreateDib(4, 4, 8, TableOf(256)), dir.file("no/such/folder/o.gif"), 7);
}

TEST(GifEncoder, TheLargestSideIsWritten) {
  test::TempDir dir;
  auto b = Bitmap::CreateDib(65535, 2, 1, TableOf(2));
  platform::WriteGif(*b, dir.file("wide.gif"));
  std::FILE* f = std::fopen(dir.file("wide.gif").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The header is read directly, so this test runs without Python.
  unsigned char header[10] = {};
  EXPECT_EQ(std::fread(header, 1, 10, f), 10u);
  std::fclose(f);
  EXPECT_EQ(std::string(header, header + 6), "GIF87a");
  // Sizes are stored low byte first: 0xFF and 0xFF make 65535, and the height's 2 and 0 make 2.
  EXPECT_EQ(header[6] | (header[7] << 8), 65535);
  EXPECT_EQ(header[8] | (header[9] << 8), 2);
}

}  // namespace
}  // namespace jx
