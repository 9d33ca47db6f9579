/*
 * Checks that resampling and cropping picture rows as a stream gives the same bytes as working on
 * the whole picture. TestRows feeds a bitmap into ResampleRows or CropRows, which take ownership
 * of it and can be stacked; ReadAll pulls the result in uneven bands, and TopDown flattens a
 * bitmap into the same packed form for comparison. Direct recomputes each value from the weight
 * tables as a second reference. Rows come strictly from top to bottom and once only, so each test
 * case builds a fresh chain over a source bitmap that must outlive it.
 */
#include "platform/resample/ResampleRows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/RuntimeError.h"
#include "platform/resample/Resample.h"
#include "platform/resample/ResampleWeights.h"
#include "platform/rows/CropRows.h"

namespace jx::test {
namespace {

using platform::Bitmap;
using platform::PictureRows;

// The rows of a bitmap made by the test, counting what was pulled.
class TestRows final : public PictureRows {
 public:
  // Keeps a reference and not a copy, so the bitmap has to live as long as this object and
  // whatever owns it.
  explicit TestRows(const Bitmap& b) : b_(b), info_{b.Width(), b.Height(), 24} {}
  const platform::PictureInfo& Info() const override { return info_; }
  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    // Checked before any row is copied, so a refused call moves nothing forward and does not touch
    // the row pointers. Subtracting from the height also avoids the overflow that next_ + count
    // could meet.
    if (count < 0 || count > info_.height - next_) Raise(err::kInvalidCall);
    for (std::int32_t i = 0; i < count; ++i) {
      std::memcpy(rows[i], b_.TopRow(next_++), std::size_t(info_.width) * 3);
    }
  }
  std::int32_t RowsRead() const override { return next_; }

 private:
  const Bitmap& b_;
  platform::PictureInfo info_;
  std::int32_t next_ = 0;
};

std::unique_ptr<Bitmap> Textured(int w, int h) {
  auto b = Bitmap::CreateDib(w, h, 24);
  std::uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 3 * w; ++x) {
      // A linear congruential generator that relies on unsigned wrap-around. It advances for every
      // byte, used or not, and the noise takes the top eight bits because the low bits of such a
      // generator repeat quickly.
      state = state * 1103515245u + 12345u;
      // x counts bytes here, not pixels, so the three channels of a pixel differ and a mix-up of
      // channels shows.
      b->TopRow(y)[x] = std::uint8_t((x + y) % 5 == 0 ? state >> 24 : (x * 7 + y * 3) % 256);
    }
  }
  return b;
}

// Every row of `rows`, pulled in bands of uneven sizes.
std::vector<std::uint8_t> ReadAll(PictureRows& rows) {
  const auto& info = rows.Info();
  const auto w = info.width;
  const auto h = info.height;
  std::vector<std::uint8_t> out(std::size_t(w) * h * 3);
  const int bands[] = {1, 2, 5, 17, 64};
  for (int y = 0, i = 0; y < h; ++i) {
    const int count = std::min(bands[i % 5], h - y);
    std::vector<std::uint8_t*> band;
    // Rows are packed with no padding between them, as in TopDown. The buffer has its full size
    // from the start, so these pointers stay valid.
    for (int k = 0; k < count; ++k) band.push_back(out.data() + std::size_t(y + k) * w * 3);
    rows.Read(band.data(), count);
    y += count;
  }
  return out;
}

std::vector<std::uint8_t> TopDown(const Bitmap& b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y) {
    // Copies width * 3 bytes of each row and leaves out any padding the bitmap's stride adds.
    out.insert(out.end(), b.TopRow(y), b.TopRow(y) + std::size_t(b.Width()) * 3);
  }
  return out;
}

// Each output value straight from its whole two-dimensional footprint, in 64 bits.
std::vector<std::uint8_t> Direct(const Bitmap& b, int w, int h) {
  const auto fx = platform::resample::AxisFootprint(b.Width(), w);
  const auto fy = platform::resample::AxisFootprint(b.Height(), h);
  std::vector<std::uint8_t> out;
  for (int oy = 0; oy < h; ++oy) {
    for (int ox = 0; ox < w; ++ox) {
      for (int c = 0; c < 3; ++c) {
        std::int64_t sum = 0;
        // offset[o] to offset[o + 1] is the range of weights belonging to output o, and first[o]
        // is the source position of the first of them; the distance into the range gives the
        // others.
        for (std::uint32_t ky = fy.offset[oy]; ky < fy.offset[oy + 1]; ++ky) {
          const std::uint8_t* row = b.TopRow(fy.first[oy] + int(ky - fy.offset[oy]));
          for (std::uint32_t kx = fx.offset[ox]; kx < fx.offset[ox + 1]; ++kx) {
            const int x = fx.first[ox] + int(kx - fx.offset[ox]);
            sum += std::int64_t{row[3 * x + c]} * fx.weights[kx] * fy.weights[ky];
          }
        }
        const int shift = fx.bits + fy.bits;
        // Rounds once, after both axes, by adding half before the shift: with a shift of 2, a sum
        // of 7 becomes (7 + 2) >> 2 = 2. Streaming must match this exactly, so rounding to bytes
        // between the axes could already differ by one.
        const std::int64_t v = (sum + (std::int64_t{1} << (shift - 1))) >> shift;
        // Catmull-Rom has negative outer weights, so a sum next to a sharp edge can fall below 0
        // or rise above 255.
        out.push_back(std::uint8_t(std::clamp<std::int64_t>(v, 0, 255)));
      }
    }
  }
  return out;
}

TEST(ResampleRows, StreamsWhatTheWholePictureResamplingDraws) {
  struct Case {
    int sw, sh, w, h;
  };
  const Case cases[] = {
      {97, 61, 33, 20},
      {97, 61, 96, 60},
      {40, 30, 40, 30},
      {7, 5, 3, 2},
      {100, 100, 99, 98},
      {1, 50, 1, 7},
      {50, 1, 7, 1},
      {13, 9, 1, 1},
      {5000, 3, 1, 1},
      {3, 5000, 2, 1},
      {5000, 2, 7, 2},
      {20, 900, 20, 3},
      // Enlarging along one axis or both.
      {10, 10, 37, 41},
      {12, 9, 30, 4},
      {9, 12, 4, 30},
      {1, 1, 5, 3},
      {2, 3, 2, 700},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.sw) + " x " + std::to_string(c.sh) + " to " +
                             std::to_string(c.w) + " x " + std::to_string(c.h);
    const auto source = Textured(c.sw, c.sh);
    platform::ResampleRows rows(std::make_unique<TestRows>(*source), c.w, c.h);
    EXPECT_EQ(rows.Info().width, c.w);
    EXPECT_EQ(rows.Info().height, c.h);
    const auto streamed = ReadAll(rows);
    EXPECT_EQ(rows.RowsRead(), c.h);
    EXPECT_TRUE(streamed == Direct(*source, c.w, c.h)) << what;
    EXPECT_TRUE(streamed == TopDown(*platform::ResamplePicture(*source, c.w, c.h))) << what;
    // All rows have been handed out, so asking for one more must raise before the null pointer is
    // used.
    EXPECT_THROW(rows.Read(nullptr, 1), RuntimeError) << what;
  }
}

TEST(ResampleRows, PullsSourceRowsOnlyAsTheyAreNeeded) {
  for (auto [sh, h] : {std::pair{300, 7}, {300, 299}, {7, 300}, {50, 50}}) {
    const auto source = Textured(4, sh);
    auto counted = std::make_unique<TestRows>(*source);
    // Taken before the move. The object itself stays where it is and only its owner changes, so
    // the reference holds as long as rows does.
    const TestRows& pulled = *counted;
    platform::ResampleRows rows(std::move(counted), 3, h);
    std::vector<std::uint8_t> row(9);
    std::uint8_t* out = row.data();
    for (int k = 1; k <= h; ++k) {
      rows.Read(&out, 1);
      // Shrinking: the rows under the first k output rows; enlarging: up to two past the
      // centre of the last one.
      const std::int64_t needed = h <= sh ? (std::int64_t{k} * sh + h - 1) / h
                                          : ((2 * k - 1) * std::int64_t{sh} - h) / (2 * h) + 3;
      EXPECT_LE(pulled.RowsRead(), std::min<std::int64_t>(needed, sh)) << sh << " to " << h;
    }
  }
}

// The callback gets x and y from the top left and must return 0 to 255, since memset keeps only
// the low byte.
std::unique_ptr<Bitmap> Grey(int w, int h, const std::function<int(int, int)>& value) {
  auto b = Bitmap::CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) std::memset(b->TopRow(y) + 3 * x, value(x, y), 3);
  }
  return b;
}

// Thousands of pixels to one: the mean of them all, however they lie, with no pixel weighing
// more than its share.
TEST(ResampleRows, ReducesThousandsOfPixelsToTheirMean) {
  struct Case {
    const char* what;
    int n;
    std::function<int(int)> value;
  };
  const Case cases[] = {
      {"first white", 5000, [](int i) { return i == 0 ? 255 : 0; }},
      {"first black", 5000, [](int i) { return i == 0 ? 0 : 255; }},
      {"left half white", 5000, [](int i) { return i < 2500 ? 255 : 0; }},
      {"every third white", 6001, [](int i) { return i % 3 == 0 ? 255 : 0; }},
      {"ramp", 4099, [](int i) { return i * 256 / 4099; }},
  };
  for (const Case& c : cases) {
    double mean = 0;
    // For "first white" the mean is 255 / 5000, about 0.05, so only 0 or 1 passes. For "left half
    // white" it is 127.5, so only 127 or 128 does.
    for (int i = 0; i < c.n; ++i) mean += c.value(i) / double(c.n);
    const auto across = Grey(c.n, 1, [&](int x, int) { return c.value(x); });
    const auto down = Grey(1, c.n, [&](int, int y) { return c.value(y); });
    EXPECT_NEAR(platform::ResamplePicture(*across, 1, 1)->TopRow(0)[0], mean, 1.0) << c.what;
    EXPECT_NEAR(platform::ResamplePicture(*down, 1, 1)->TopRow(0)[0], mean, 1.0) << c.what;
  }
}

// Enlarging a ramp follows the ramp (Catmull-Rom is exact on straight lines) instead of
// repeating each pixel in a block.
TEST(ResampleRows, EnlargingARampStaysSmooth) {
  const int n = 10, m = 73;
  for (bool across : {true, false}) {
    const auto ramp = Grey(across ? n : 1, across ? 1 : n,
                           [&](int x, int y) { return 20 + 20 * (across ? x : y); });
    const auto out = platform::ResamplePicture(*ramp, across ? m : 1, across ? 1 : m);
    // Below any byte value, so the first pixel compared always counts as rising.
    int previous = -1;
    for (int o = 0; o < m; ++o) {
      const int v = across ? out->TopRow(0)[3 * o] : out->TopRow(o)[0];
      // Maps the middle of an output pixel to source pixels, with whole numbers at pixel centres.
      // Output 36 lies at 36.5 * 10 / 73 - 0.5 = 4.5, halfway between the values 100 and 120, so
      // about 110 is expected.
      const double centre = (o + 0.5) * n / m - 0.5;  // in source pixels
      if (centre < 0 || centre > n - 1) continue;     // beyond the edge pixels' centres
      // Away from the edges, whose pixels are repeated outwards, the line itself.
      if (centre >= 1 && centre <= n - 2) {
        EXPECT_NEAR(v, 20 + 20 * centre, 1.0) << o;
      }
      // One output step is 10 / 73 of a source pixel, about 2.7 grey levels along the line, so
      // rounding to bytes there cannot make two neighbours equal.
      EXPECT_GT(v, previous) << "repeated at " << o << (across ? " across" : " down");
      previous = v;
    }
  }
}

TEST(ResampleRows, KeepsAUniformPictureUniformWhenEnlarging) {
  for (auto [sw, sh, w, h] : {std::array{1, 1, 5, 3}, {7, 5, 50, 3}, {3, 8, 2, 40}, {4, 4, 9, 9}}) {
    // The weights of each output pixel must add up to one closely enough that 77 returns after
    // rounding, also where edge pixels are repeated. With a 1 x 1 source all the weight falls on
    // one pixel.
    const auto source = Grey(sw, sh, [](int, int) { return 77; });
    const auto out = TopDown(*platform::ResamplePicture(*source, w, h));
    EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 77)) << sw << " x " << sh;
  }
}

// Rows of one value each, halved down while enlarged across: the rows are averaged and each
// stays one value.
TEST(ResampleRows, ResamplesEachAxisOnItsOwn) {
  // Halving pairs the values as 0 with 100 and 40 with 60, and both pairs average 50. Fifteen
  // pixels by two rows of three bytes make the 90 bytes expected below.
  const int values[] = {0, 100, 40, 60};
  const auto rowsOf = Grey(6, 4, [&](int, int y) { return values[y]; });
  EXPECT_EQ(TopDown(*platform::ResamplePicture(*rowsOf, 15, 2)),
            (std::vector<std::uint8_t>(90, 50)));
  // The same check with the axes swapped: halved across and enlarged down, which leaves 2 pixels
  // or 6 bytes in a row.
  const auto columnsOf = Grey(4, 6, [&](int x, int) { return values[x]; });
  const auto out = TopDown(*platform::ResamplePicture(*columnsOf, 2, 15));
  for (int y = 0; y < 15; ++y) {
    for (int c = 0; c < 6; ++c) EXPECT_EQ(out[std::size_t(y) * 6 + c], 50) << y;
  }
}

TEST(CropRows, HandsOutExactlyTheRectangle) {
  const auto source = Textured(20, 15);
  // The whole picture, a single pixel in two opposite corners, an inner rectangle, and bands of
  // full width and full height.
  for (auto [x, y, w, h] : {std::array{0, 0, 20, 15},
                            {0, 0, 1, 1},
                            {19, 14, 1, 1},
                            {3, 2, 10, 5},
                            {0, 5, 20, 3},
                            {7, 0, 13, 15}}) {
    platform::CropRows crop(std::make_unique<TestRows>(*source), x, y, w, h);
    EXPECT_EQ(crop.Info().width, w);
    EXPECT_EQ(crop.Info().height, h);
    std::vector<std::uint8_t> expected;
    for (int row = y; row < y + h; ++row) {
      expected.insert(expected.end(), source->TopRow(row) + 3 * x,
                      source->TopRow(row) + 3 * (x + w));
    }
    EXPECT_TRUE(ReadAll(crop) == expected) << x << "," << y << " " << w << " x " << h;
    // The end of the crop counts, not the end of the source: the rectangle at 3, 2 stops after
    // source row 6 although eight more rows follow.
    EXPECT_THROW(crop.Read(nullptr, 1), RuntimeError);
  }
}

TEST(CropRows, ResampledCropsMatchTheCroppedPictureResampled) {
  const auto source = Textured(40, 30);
  auto cropped = Bitmap::CreateDib(25, 12, 24);
  // Cuts the same 25 x 12 rectangle at 6, 9 by hand; 75 is 25 pixels of three bytes.
  for (int y = 0; y < 12; ++y) std::memcpy(cropped->TopRow(y), source->TopRow(y + 9) + 3 * 6, 75);
  for (auto [w, h] : {std::pair{10, 5}, {25, 12}, {50, 7}}) {
    // Pixels just outside the rectangle must not enter the result: at its borders the resampler
    // has to behave as if the picture ended there.
    platform::ResampleRows rows(
        std::make_unique<platform::CropRows>(std::make_unique<TestRows>(*source), 6, 9, 25, 12), w,
        h);
    EXPECT_TRUE(ReadAll(rows) == TopDown(*platform::ResamplePicture(*cropped, w, h))) << w;
  }
}

TEST(CropRows, RefusesARectangleOutsideThePicture) {
  const auto source = Textured(20, 15);
  // Each rectangle breaks one limit, for instance 16 + 5 = 21 columns out of 20. In the last one x
  // + w exceeds INT32_MAX, so a bounds check that adds them in 32 bits would overflow.
  for (auto [x, y, w, h] : {std::array{-1, 0, 5, 5},
                            {0, -1, 5, 5},
                            {0, 0, 0, 5},
                            {0, 0, 5, 0},
                            {16, 0, 5, 5},
                            {0, 11, 5, 5},
                            {1, 0, INT32_MAX, 1}}) {
    try {
      // No row is read, so the constructor itself must refuse the rectangle.
      platform::CropRows crop(std::make_unique<TestRows>(*source), x, y, w, h);
      ADD_FAILURE() << x << "," << y << " " << w << " x " << h;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidCall);
    }
  }
}

}  // namespace
}  // namespace jx::test
