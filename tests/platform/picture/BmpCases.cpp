/*
 * Builds a set of small BMP files for decoder tests, each paired with the picture it should decode
 * to and its bit depth. The helpers for indexed, bit-field and run-length pictures fill in a
 * BmpSpec, encode it, and work out the expected image from the same pattern or from rows written
 * by hand, so no decoder is needed to know the answer. BmpCases calls them with different headers,
 * depths and row orders, builds the 24-bit pictures itself, and returns the list in a fixed order.
 */
#include "BmpCases.h"

namespace jx::test {

namespace {

constexpr int kW = 7, kH = 5;  // odd width: every depth needs row padding

// The casts wrap modulo 256. Because 37 is odd, red differs for all indices from 0 to 255, so a
// wrong index shows up as a wrong colour.
Rgb PaletteColour(int i) {
  return {std::uint8_t(i * 37 + 11), std::uint8_t(255 - i * 23), std::uint8_t(i * 61 % 256)};
}
std::vector<Rgb> Palette(int n) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; ++i) p.push_back(PaletteColour(i));
  return p;
}
// Expected colour of the pixels that a run-length picture skips or leaves unset.
const Rgb kBackground{240, 240, 240};

// Rounds to the nearest 8-bit value: 16 of 31 becomes (4080 + 15) / 31 = 132. Bits must lie
// between 1 and 31, since zero would divide by zero and 32 would shift too far.
std::uint8_t Scale(std::uint32_t v, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return std::uint8_t((std::uint64_t{v} * 255 + max / 2) / max);
}

// An indexed picture: index (x + 2y) mod `used`; indices the palette lacks show black.
PictureCase Indexed(std::string name, std::uint32_t header, int bits, int paletteSize, int used,
                    bool topDown = false, std::uint32_t coloursUsed = 0) {
  BmpSpec s;
  s.headerSize = header;
  s.width = kW;
  // A negative height marks rows stored from the top down. The expected image is the same either
  // way.
  s.height = topDown ? -kH : kH;
  s.bitCount = bits;
  s.palette = Palette(paletteSize);
  // Zero means a full palette for the depth in the BMP format, so pictures with a 40-byte header
  // and a shorter palette must pass their real count.
  s.coloursUsed = coloursUsed;
  auto index = [used](int x, int y) { return std::uint32_t((x + 2 * y) % used); };
  s.pixelData = PackRows(kW, kH, bits, topDown, index);
  Image e = MakeImage(kW, kH, [&](int x, int y) {
    const int i = int(index(x, y));
    // With 5 palette entries and 9 indices in use, the pixel at x = 5, y = 0 has index 5 and is
    // expected black.
    return i < paletteSize ? PaletteColour(i) : Rgb{0, 0, 0};
  });
  return {std::move(name), EncodeBmp(s), e, bits};
}

// Bit positions of the channels within a pixel; a zero mask means the channel is absent.
struct Masks {
  std::uint32_t r, g, b, a;
};

// A bit-field picture: raw channel values from a pattern, scaled to 8 bits, alpha composited.
PictureCase Fields(std::string name, std::uint32_t header, int bits, std::uint32_t compression,
                   Masks m, bool writeMasks, bool topDown = false, bool zeroAlpha = false) {
  // For 0xF800 the mask moves down 11 bits to 0x1F, which has 27 leading zeros, so the width is 5.
  // Zero is handled first because both builtins are undefined for it. The mask must be one
  // unbroken run of bits.
  auto width = [](std::uint32_t mask) {
    return mask == 0 ? 0 : 32 - __builtin_clz(mask >> __builtin_ctz(mask));
  };
  auto shift = [](std::uint32_t mask) { return mask == 0 ? 0 : __builtin_ctz(mask); };
  // Gives a repeatable raw value that fits the mask; the salt makes channels differ within a
  // pixel. For 5 bits at x = 1, y = 0, salt 0 gives 97 % 32 = 1 and salt 1 gives 110 % 32 = 14.
  auto value = [&](std::uint32_t mask, int x, int y, int salt) -> std::uint32_t {
    if (mask == 0) return 0;
    const std::uint32_t max = (1u << width(mask)) - 1;
    return std::uint32_t(x * 97 + y * 41 + salt * 13) % (max + 1);
  };
  auto raw = [&](int x, int y) {
    std::uint32_t p = value(m.r, x, y, 0) << shift(m.r) | value(m.g, x, y, 1) << shift(m.g) |
                      value(m.b, x, y, 2) << shift(m.b);
    // With zeroAlpha the mask is still declared but every pixel stores 0 in it, and the expected
    // picture then keeps its plain colours.
    if (m.a != 0 && !zeroAlpha) p |= value(m.a, x, y, 3) << shift(m.a);
    if (m.a == 0 && bits == 32 && compression == 0) p |= 0xAB000000u;  // unused byte, ignored
    return p;
  };
  BmpSpec s;
  s.headerSize = header;
  s.width = kW;
  s.height = topDown ? -kH : kH;
  s.bitCount = bits;
  s.compression = compression;
  if (writeMasks) {
    s.masks = {m.r, m.g, m.b};
    // The fourth mask is written even when it is zero if the header has room for it or compression
    // 6 calls for it.
    if (compression == 6 || header >= 56) s.masks.push_back(m.a);
  }
  s.pixelData = PackRows(kW, kH, bits, topDown, raw);
  Image e = MakeImage(kW, kH, [&](int x, int y) {
    auto channel = [&](std::uint32_t mask, int salt) {
      // Uses the same raw value and salt as the stored pixel, so file and expectation cannot drift
      // apart.
      return mask == 0 ? std::uint8_t(0) : Scale(value(mask, x, y, salt), width(mask));
    };
    Rgb c{channel(m.r, 0), channel(m.g, 1), channel(m.b, 2)};
    if (m.a != 0 && !zeroAlpha) {
      const int a = channel(m.a, 3);
      c = {Over240(c.r, a), Over240(c.g, a), Over240(c.b, a)};
    }
    return c;
  });
  return {std::move(name), EncodeBmp(s), e, bits};
}

PictureCase Rle(std::string name, std::uint32_t header, bool four, bool topDown) {
  BmpSpec s;
  s.headerSize = header;
  s.width = kW;
  s.height = topDown ? -kH : kH;
  s.bitCount = four ? 4 : 8;
  s.compression = four ? 2 : 1;
  s.palette = Palette(16);
  // Rows in stored order: for a bottom-up file stored row 0 is the bottom one.
  std::vector<std::vector<int>> rows(kH, std::vector<int>(kW, -1));  // -1: background
  if (!four) {
    s.pixelData = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  // run, odd literal with its pad, end of line
                   7, 5, 0, 0,                    // a run filling the row
                   2, 6, 0, 2, 3, 1,              // run, then delta 3 right and 1 up
                   2, 7, 0, 0,                    // run on the row the delta reached
                   1, 8, 0, 1};                   // end of bitmap: the rest is background
    rows[0] = {1, 1, 1, 2, 3, 4, -1};
    rows[1] = {5, 5, 5, 5, 5, 5, 5};
    // After two pixels the position is x = 2 on this row; the delta of 3 right and 1 up leads to x
    // = 5 on the next row, where the run of two 7s fills the last two places.
    rows[2] = {6, 6, -1, -1, -1, -1, -1};
    rows[3] = {-1, -1, -1, -1, -1, 7, 7};
    rows[4] = {8, -1, -1, -1, -1, -1, -1};
  } else {
    s.pixelData = {
        5, 0x12, 0,    3,    0x34, 0x50, 0, 0,  // alternating run, literal past the edge, EOL
        0, 2,    2,    0,    3,    0x66, 0, 0,  // delta 2 right, run, end of line
        0, 5,    0x78, 0x9A, 0xB0, 0,    0, 0,  // literal of 5 with pad, end of line
        0, 1};                                  // end of bitmap
    // The run of five alternates 1 and 2. The literal holds 3, 4 and 5, but two places are left in
    // a row of seven, so the 5 is dropped.
    rows[0] = {1, 2, 1, 2, 1, 3, 4};
    rows[1] = {-1, -1, 6, 6, 6, -1, -1};
    // Five half-byte pixels take three bytes plus one of padding, and the low half of 0xB0 is
    // unused. The two rows after this one stay background.
    rows[2] = {7, 8, 9, 10, 11, -1, -1};
  }
  Image e = MakeImage(kW, kH, [&](int x, int y) {
    const int i = rows[std::size_t(topDown ? y : kH - 1 - y)][std::size_t(x)];
    return i < 0 ? kBackground : PaletteColour(i);
  });
  return {std::move(name), EncodeBmp(s), e, s.bitCount};
}

}  // namespace

std::vector<PictureCase> BmpCases() {
  std::vector<PictureCase> cases;
  // Headers of every length, with the depths their writers use.
  cases.push_back(Indexed("Core12_1bit", 12, 1, 2, 2));
  cases.push_back(Indexed("Core12_4bit", 12, 4, 16, 16));
  cases.push_back(Indexed("Core12_8bitShortPalette", 12, 8, 20, 30));
  cases.push_back(Indexed("Os2Short16_8bit", 16, 8, 256, 40));
  cases.push_back(Indexed("Info40_1bit", 40, 1, 2, 2));
  cases.push_back(Indexed("Info40_2bit", 40, 2, 4, 4));
  cases.push_back(Indexed("Info40_4bit", 40, 4, 16, 16));
  cases.push_back(Indexed("Info40_4bitShortPalette", 40, 4, 5, 9, false, 5));
  cases.push_back(Indexed("Info40_8bit", 40, 8, 256, 60));
  cases.push_back(Indexed("Info40_8bitTopDown", 40, 8, 32, 32, true, 32));
  cases.push_back(Indexed("Os2Info64_8bit", 64, 8, 12, 12, false, 12));
  cases.push_back(Indexed("V4_108_4bit", 108, 4, 16, 16));
  cases.push_back(Indexed("V5_124_1bitTopDown", 124, 1, 2, 2, true));

  const Masks m555{0x7C00, 0x03E0, 0x001F, 0}, m565{0xF800, 0x07E0, 0x001F, 0};
  const Masks m888{0xFF0000, 0xFF00, 0xFF, 0}, argb{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  // No masks are written and compression is 0, so the reader has to assume 5 bits per channel by
  // itself.
  cases.push_back(Fields("Info40_16bitDefault555", 40, 16, 0, m555, false));
  cases.push_back(Fields("Info40_16bitTopDown", 40, 16, 0, m555, false, true));
  cases.push_back(Fields("Info40_16bitFields565", 40, 16, 3, m565, true));
  cases.push_back(Fields("V2_52_16bitFields444", 52, 16, 3, {0xF00, 0xF0, 0xF, 0}, true));
  cases.push_back(
      Fields("V3_56_16bitFields1555Alpha", 56, 16, 3, {0x7C00, 0x3E0, 0x1F, 0x8000}, true));
  cases.push_back(Fields("Info40_32bitPlain", 40, 32, 0, m888, false));
  cases.push_back(Fields("Info40_32bitPlainTopDown", 40, 32, 0, m888, false, true));
  cases.push_back(
      Fields("Info40_32bitFieldsBgrx", 40, 32, 3, {0xFF00, 0xFF0000, 0xFF000000, 0}, true));
  cases.push_back(Fields("Info40_32bitAlphaFields", 40, 32, 6, argb, true));
  cases.push_back(Fields("V3_56_32bitAlpha", 56, 32, 3, argb, true));
  cases.push_back(
      Fields("V4_108_32bitFields101010", 108, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}, true));
  cases.push_back(Fields("V5_124_32bitAlpha", 124, 32, 3, argb, true));
  // The last two arguments are topDown and zeroAlpha.
  cases.push_back(Fields("V5_124_32bitAlphaAllZeroIsOpaque", 124, 32, 3, argb, true, false, true));
  cases.push_back(Fields("V5_124_32bitPlain", 124, 32, 0, m888, false));

  BmpSpec s24;
  s24.width = kW;
  s24.height = kH;
  auto colour = [](int x, int y) {
    return Rgb{std::uint8_t(x * 30), std::uint8_t(y * 50), std::uint8_t(x * y * 7)};
  };
  auto raw24 = [&](int x, int y) {
    const Rgb c = colour(x, y);
    // Blue goes into the lowest byte, as 24-bit BMP pixels are stored blue, green, red.
    return std::uint32_t(c.b | c.g << 8 | c.r << 16);
  };
  for (std::uint32_t header : {12u, 40u, 124u}) {
    for (bool topDown : {false, true}) {
      if (header == 12 && topDown) continue;  // the core header has no sign for its height
      s24.headerSize = header;
      s24.height = topDown ? -kH : kH;
      s24.pixelData = PackRows(kW, kH, 24, topDown, raw24);
      cases.push_back({"Header" + std::to_string(header) + "_24bit" + (topDown ? "TopDown" : ""),
                       EncodeBmp(s24), MakeImage(kW, kH, colour), 24});
    }
  }
  // The last row without its padding, as some writers leave it.
  s24.headerSize = 40;
  // The loop ended with a top-down picture, so the shared spec still holds a negative height.
  s24.height = kH;
  s24.pixelData = PackRows(kW, kH, 24, false, raw24);
  // Seven pixels of three bytes make 21, padded to 24, so exactly the three padding bytes of the
  // last stored row go.
  s24.pixelData.resize(s24.pixelData.size() - 3);
  cases.push_back({"Info40_24bitLastRowUnpadded", EncodeBmp(s24), MakeImage(kW, kH, colour), 24});

  cases.push_back(Rle("Info40_Rle8", 40, false, false));
  cases.push_back(Rle("Info40_Rle8TopDown", 40, false, true));
  cases.push_back(Rle("Os2Info64_Rle8", 64, false, false));
  cases.push_back(Rle("Info40_Rle4", 40, true, false));
  cases.push_back(Rle("V5_124_Rle4", 124, true, false));
  return cases;
}

}  // namespace jx::test
