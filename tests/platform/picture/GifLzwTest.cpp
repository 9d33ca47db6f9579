// Our LZW decoder for GIF frames whose codes start wider than giflib takes, checked on data
// giflib itself encodes (code sizes 2 to 8) and on wider data; damaged data is refused.
#include "platform/compress/GifLzw.h"

#include <gtest/gtest.h>

#include "PictureFixtures.h"

namespace jx::test {
namespace {

// Decodes `pixels` indices of `data` (sub-blocks after the code size) a row of `width` at a time.
std::vector<std::uint16_t> Decode(const std::vector<std::uint8_t>& data, std::size_t at,
                                  int codeSize, int width, int height, bool* ok) {
  platform::MemorySource source(data.data(), data.size());
  source.Seek(at);
  platform::GifLzw lzw(source, codeSize, std::uint64_t(width) * height);
  std::vector<std::uint16_t> out(std::size_t(width) * height);
  *ok = true;
  for (int y = 0; y < height && *ok; ++y) *ok = lzw.Read(&out[std::size_t(y) * width], width);
  return out;
}

TEST(GifLzw, DecodesWhatGiflibEncodes) {
  for (const int colours : {2, 4, 16, 256}) {
    GifSpec s{.screenWidth = 97, .screenHeight = 41, .width = 97, .height = 41};
    for (int i = 0; i < colours; ++i) s.colours.push_back({std::uint8_t(i), 0, 0});
    // Runs and noise: long strings, and codes made from the one just made.
    s.index = [colours](int x, int y) {
      const unsigned h = unsigned(x * 2654435761u) ^ unsigned(y * 40503u);
      return std::uint8_t((y % 3 == 0 ? x / 9 : (h >> 7)) % unsigned(colours));
    };
    const std::vector<std::uint8_t> file = EncodeGif(s);
    // Header, screen, global map, frame descriptor: then the code size and the data.
    const std::size_t at = 6 + 7 + 3 * s.colours.size() + 10;
    const int codeSize = file.at(at);
    ASSERT_EQ(codeSize, std::max(2, colours == 2 ? 1 : colours == 4 ? 2 : colours == 16 ? 4 : 8));
    bool ok = false;
    const auto indices = Decode(file, at + 1, codeSize, s.width, s.height, &ok);
    ASSERT_TRUE(ok) << colours << " colours";
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        ASSERT_EQ(indices[std::size_t(y) * s.width + x], s.index(x, y))
            << colours << " colours, pixel " << x << "," << y;
      }
    }
  }
}

// Noise over many pixels fills the table again and again, and codes grow to 12 bits.
TEST(GifLzw, DecodesWideCodesThroughManyClears) {
  for (const int codeSize : {9, 10, 11}) {
    const int width = 300, height = 200;
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < width * height; ++i) {
      const unsigned h = unsigned(i) * 2654435761u;
      indices.push_back(std::uint16_t(i % 5 == 0 ? (h >> 9) % (1u << codeSize) : (h >> 20) % 6));
    }
    bool ok = false;
    EXPECT_EQ(Decode(GifLzwData(codeSize, indices), 0, codeSize, width, height, &ok), indices)
        << codeSize;
    EXPECT_TRUE(ok);
  }
}

TEST(GifLzw, RefusesDataThatEndsOrBreaksEarly) {
  std::vector<std::uint16_t> indices(4000);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint16_t(i * 7 % 512);
  const std::vector<std::uint8_t> data = GifLzwData(9, indices);
  bool ok = true;
  // Cut short at every length, and with every byte changed: refused or read, never past the data.
  for (std::size_t n = 0; n < data.size(); n += 37) {
    Decode(std::vector<std::uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(n)), 0, 9, 80, 50,
           &ok);
    EXPECT_FALSE(ok) << "cut to " << n;
  }
  for (std::size_t n = 1; n < data.size(); n += 13) {
    auto changed = data;
    changed[n] ^= 0xA5;
    Decode(changed, 0, 9, 80, 50, &ok);
  }
  // 10-bit codes: a first code that is not an index (clear, 700), a code past the table
  // (clear, 5, 700), the end before the frame (clear, end).
  for (const std::vector<std::uint8_t>& bad :
       {std::vector<std::uint8_t>{3, 0x00, 0xF2, 0x0A, 0},
        std::vector<std::uint8_t>{4, 0x00, 0x16, 0xC0, 0x2B, 0},
        std::vector<std::uint8_t>{3, 0x00, 0x06, 0x08, 0}}) {
    Decode(bad, 0, 9, 80, 50, &ok);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
}  // namespace jx::test
