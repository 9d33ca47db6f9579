// The colour table of a join below 24 bits: the inputs' own colours where they fit the depth's
// table, the depth's fixed table otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "JoinFakes.h"
#include "TempDir.h"
#include "join/host/StartJoining.h"

namespace jx {
namespace {

using test::Rgb;

// A palette bitmap of `bits` (1, 4 or 8) with `palette` as its table and pixel (x, y) (y from
// the top) at index `index(x, y)`.
void WritePaletteBmp(const std::string& path, int bits, const std::vector<Rgb>& palette,
                     std::int32_t width, std::int32_t height,
                     const std::function<int(std::int32_t, std::int32_t)>& index) {
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::uint32_t offBits = 54 + 4 * static_cast<std::uint32_t>(palette.size());
  const auto fileSize = static_cast<std::uint32_t>(offBits + stride * height);
  std::vector<std::uint8_t> b(fileSize, 0);
  auto u32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  u32(2, fileSize);
  u32(10, offBits);
  u32(14, 40);
  u32(18, static_cast<std::uint32_t>(width));
  u32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  u32(34, static_cast<std::uint32_t>(stride * height));
  u32(46, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    b[54 + 4 * i] = palette[i].b, b[55 + 4 * i] = palette[i].g, b[56 + 4 * i] = palette[i].r;
  }
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = b.data() + offBits + stride * static_cast<std::size_t>(height - 1 - y);
    for (std::int32_t x = 0; x < width; ++x) {
      const auto v = static_cast<unsigned>(index(x, y));
      const std::size_t bit = static_cast<std::size_t>(x) * bits;
      row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// `n` colours that no fixed table holds.
std::vector<Rgb> OddColours(int n, int seed) {
  std::vector<Rgb> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(Rgb{static_cast<std::uint8_t>(7 + 3 * i + seed),
                      static_cast<std::uint8_t>(251 - 5 * i), static_cast<std::uint8_t>(100 + i)});
  }
  return out;
}

struct Input {
  int bits;
  std::vector<Rgb> palette;
  std::int32_t width, height;
};

struct Case {
  const char* name;
  std::vector<Input> inputs;
  int outputBits;
  bool keepsColours;  // every pixel keeps its colour
  Rgb firstEntry;     // of the written table
};

TEST(PaletteTable, ColoursThatFitTheDepthAreKept) {
  const Rgb blue{64, 64, 255}, green{64, 255, 64};
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  const std::vector<Case> cases = {
      {"1-bit blue and green", {{1, {blue, green}, 8, 3}}, 1, true, blue},
      {"8-bit of 151 colours", {{8, OddColours(151, 0), 151, 2}}, 8, true, OddColours(1, 0)[0]},
      {"4-bit of 12 colours", {{4, OddColours(12, 0), 12, 2}}, 4, true, OddColours(1, 0)[0]},
      // Black and white, whichever way round the files list them, keeps the fixed table.
      {"black and white", {{1, {white, black}, 8, 2}, {1, {black, white}, 8, 2}}, 1, true, black},
      // Two 4-bit pictures of 12 colours each: 24 do not fit 16.
      {"too many colours",
       {{4, OddColours(12, 0), 12, 2}, {4, OddColours(12, 1), 12, 2}},
       4,
       false,
       black},
      // Of different heights, the background shows beside the shorter one: it fits a 16-colour
      // table with 12 colours, not a black-and-white one with blue and green.
      {"background shows",
       {{4, OddColours(12, 0), 12, 2}, {4, OddColours(3, 0), 3, 5}},
       4,
       true,
       OddColours(1, 0)[0]},
      {"no room for the background",
       {{1, {blue, green}, 4, 2}, {1, {blue, green}, 4, 3}},
       1,
       false,
       black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::FakeHost host;
    host.folder = dir.path().string();
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      const Input& in = c.inputs[i];
      const std::string path = dir.file("in" + std::to_string(i) + ".bmp");
      const int count = static_cast<int>(in.palette.size());
      WritePaletteBmp(path, in.bits, in.palette, in.width, in.height,
                      [&](std::int32_t x, std::int32_t y) { return (x + y) % count; });
      host.items.push_back(path);
    }
    EXPECT_EQ(StartJoining(host).failures, 0);
    const auto file = test::BmpFile::Read(dir.file("joined.bmp"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->bits, c.outputBits);
    EXPECT_EQ(file->table.front(), c.firstEntry);
    if (!c.keepsColours) continue;
    std::int32_t left = 0;
    for (const Input& in : c.inputs) {
      const int count = static_cast<int>(in.palette.size());
      for (std::int32_t y = 0; y < file->height; ++y) {
        for (std::int32_t x = 0; x < in.width; ++x) {
          const Rgb want = y < in.height ? in.palette[static_cast<std::size_t>((x + y) % count)]
                                         : test::kBackground;
          ASSERT_EQ(file->At(left + x, y), want) << x << "," << y;
        }
      }
      left += in.width;
    }
  }
}

}  // namespace
}  // namespace jx
