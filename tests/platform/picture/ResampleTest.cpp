#include <gtest/gtest.h>

#include "PictureFixtures.h"
#include "platform/core/RuntimeError.h"
#include "platform/resample/Resample.h"

namespace jx::test {
namespace {

using platform::Bitmap;

std::unique_ptr<Bitmap> FromImage(const Image& image) {
  auto b = Bitmap::CreateDib(image.width, image.height, 24);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb c = image.at(x, y);
      std::uint8_t* p = b->TopRow(y) + 3 * x;
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  }
  return b;
}

// Each output pixel is the coverage-weighted mean of the input pixels under it.
TEST(Resample, AveragesTheAreaUnderEachPixel) {
  struct Case {
    std::string what;
    Image in;
    int w, h;
    Image out;
  };
  auto grey = [](std::vector<std::vector<int>> rows) {
    return MakeImage(int(rows[0].size()), int(rows.size()), [rows](int x, int y) {
      const auto v = std::uint8_t(rows[std::size_t(y)][std::size_t(x)]);
      return Rgb{v, v, v};
    });
  };
  const std::vector<Case> cases = {
      {"2x2 to one pixel", grey({{0, 100}, {200, 40}}), 1, 1, grey({{85}})},
      // 3 to 2: the middle pixel is shared half and half: (2a + b) / 3 and (b + 2c) / 3.
      {"3 to 2 across", grey({{0, 90, 180}}), 2, 1, grey({{30, 150}})},
      {"3 to 2 down", grey({{0}, {90}, {180}}), 1, 2, grey({{30}, {150}})},
      {"4x2 to 2x1", grey({{10, 20, 30, 50}, {30, 40, 70, 90}}), 2, 1, grey({{25, 60}})},
      {"same size copies", grey({{1, 2, 3}, {4, 5, 6}}), 3, 2, grey({{1, 2, 3}, {4, 5, 6}})},
  };
  for (const Case& c : cases) {
    const auto out = platform::ResamplePicture(*FromImage(c.in), c.w, c.h);
    EXPECT_EQ(ComparePixels(*out, c.out), "") << c.what;
  }
}

TEST(Resample, EnlargesByInterpolatingNeverByRepeatingPixels) {
  // A ramp stays a ramp between its ends (Catmull-Rom is exact for straight lines): output
  // pixel o of 0, 40, ..., 160 doubled lies at o / 2 - 1/4 source pixels, so 20 o - 10.
  const auto ramp = [](int w, int h, auto value) {
    return MakeImage(w, h, [value](int x, int y) {
      const auto v = std::uint8_t(value(x, y));
      return Rgb{v, v, v};
    });
  };
  const auto across =
      platform::ResamplePicture(*FromImage(ramp(5, 1, [](int x, int) { return 40 * x; })), 10, 1);
  const auto down =
      platform::ResamplePicture(*FromImage(ramp(1, 5, [](int, int y) { return 40 * y; })), 1, 10);
  for (int o = 3; o <= 6; ++o) {
    EXPECT_EQ(across->TopRow(0)[3 * o], 20 * o - 10) << o;
    EXPECT_EQ(down->TopRow(o)[0], 20 * o - 10) << o;
  }
  // A hard edge tripled takes values between its sides where a repeat would jump; each
  // channel is computed alike.
  const auto edge = platform::ResamplePicture(
      *FromImage(ramp(4, 1, [](int x, int) { return x < 2 ? 20 : 220; })), 12, 1);
  int between = 0;
  for (int o = 0; o < 12; ++o) {
    const std::uint8_t* p = edge->TopRow(0) + 3 * o;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << o;
    if (p[0] > 40 && p[0] < 200) ++between;
  }
  EXPECT_GE(between, 2);
  // Enlarging one axis while shrinking the other averages the shrinking one: a picture whose
  // columns pair into equal sums gives one value a row.
  const auto mixed = platform::ResamplePicture(
      *FromImage(ramp(4, 2, [](int x, int y) { return (x % 2 ? 100 : 50) + 60 * y; })), 2, 6);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(mixed->TopRow(y)[0], mixed->TopRow(y)[3]) << y;
  EXPECT_LT(mixed->TopRow(0)[0], mixed->TopRow(5)[0]);
}

TEST(Resample, KeepsUniformColourExactlyAtEveryScale) {
  const Image in = MakeImage(97, 61, [](int, int) { return Rgb{13, 200, 77}; });
  const auto source = FromImage(in);
  for (auto [w, h] : {std::pair{1, 1}, {33, 20}, {48, 31}, {96, 60}, {150, 7}, {200, 122}}) {
    const Image expected = MakeImage(w, h, [](int, int) { return Rgb{13, 200, 77}; });
    EXPECT_EQ(ComparePixels(*platform::ResamplePicture(*source, w, h), expected), "")
        << w << " x " << h;
  }
}

TEST(Resample, ChannelsStayApartAndOrderKept) {
  const Image in = MakeImage(4, 4, [](int x, int y) {
    return Rgb{std::uint8_t(x < 2 ? 255 : 0), std::uint8_t(y < 2 ? 255 : 0), 9};
  });
  const Image out = MakeImage(2, 2, [](int x, int y) {
    return Rgb{std::uint8_t(x == 0 ? 255 : 0), std::uint8_t(y == 0 ? 255 : 0), 9};
  });
  EXPECT_EQ(ComparePixels(*platform::ResamplePicture(*FromImage(in), 2, 2), out), "");
}

TEST(Resample, RefusesSizesThatAreNotPositiveAndNon24BitSources) {
  const auto source = FromImage(MakeImage(2, 2, [](int, int) { return Rgb{}; }));
  for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-3, 4}}) {
    try {
      platform::ResamplePicture(*source, w, h);
      ADD_FAILURE() << w << " x " << h;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidCall);
    }
  }
  const auto eightBit = Bitmap::CreateDib(2, 2, 8);
  EXPECT_THROW(platform::ResamplePicture(*eightBit, 1, 1), RuntimeError);
}

}  // namespace
}  // namespace jx::test
