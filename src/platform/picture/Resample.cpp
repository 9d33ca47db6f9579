#include "platform/picture/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/RuntimeError.h"

namespace jx::platform {

namespace {

// Weights are fixed-point with this many fraction bits and sum to exactly 1 per output pixel,
// so a uniform area keeps its colour exactly and every machine computes the same result.
constexpr int kWeightBits = 12;
constexpr std::uint32_t kOne = 1u << kWeightBits;

// The source pixels under each output pixel along one axis, with their coverage weights.
struct Footprint {
  std::vector<std::int32_t> first;    // per output pixel: first source pixel
  std::vector<std::uint32_t> offset;  // per output pixel: start in weights (one past: next)
  std::vector<std::uint32_t> weights;
};

Footprint MakeFootprint(std::int64_t sourceSize, std::int64_t outputSize) {
  Footprint f;
  f.first.resize(static_cast<std::size_t>(outputSize));
  f.offset.resize(static_cast<std::size_t>(outputSize) + 1);
  // In units of 1 / (sourceSize * outputSize): source pixel i spans [i*out, (i+1)*out),
  // output pixel o spans [o*src, (o+1)*src).
  for (std::int64_t o = 0; o < outputSize; ++o) {
    const std::int64_t lo = o * sourceSize, hi = lo + sourceSize;
    const std::int64_t i0 = lo / outputSize, i1 = (hi - 1) / outputSize;
    f.first[o] = static_cast<std::int32_t>(i0);
    f.offset[o] = static_cast<std::uint32_t>(f.weights.size());
    std::uint32_t sum = 0, largest = 0;
    std::size_t largestAt = f.weights.size();
    for (std::int64_t i = i0; i <= i1; ++i) {
      const std::int64_t cover = std::min(hi, (i + 1) * outputSize) - std::max(lo, i * outputSize);
      const auto w = static_cast<std::uint32_t>((cover * kOne + sourceSize / 2) / sourceSize);
      if (w > largest) {
        largest = w;
        largestAt = f.weights.size();
      }
      sum += w;
      f.weights.push_back(w);
    }
    f.weights[largestAt] += kOne - sum;  // rounding remainder to the largest share
  }
  f.offset[outputSize] = static_cast<std::uint32_t>(f.weights.size());
  return f;
}

// One source row resampled horizontally: three sums per output pixel, each up to 255 * kOne.
void HorizontalRow(const std::uint8_t* in, const Footprint& fx, std::int32_t outWidth,
                   std::uint32_t* out) {
  for (std::int32_t o = 0; o < outWidth; ++o, out += 3) {
    const std::uint8_t* p = in + 3 * std::size_t(fx.first[o]);
    std::uint32_t b = 0, g = 0, r = 0;
    for (std::uint32_t k = fx.offset[o]; k < fx.offset[o + 1]; ++k, p += 3) {
      const std::uint32_t w = fx.weights[k];
      b += p[0] * w;
      g += p[1] * w;
      r += p[2] * w;
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
}

// Along one axis, the source pixels each output pixel takes and their signed weights, for a
// filter that may reach outside the source (edge pixels repeat) and weigh some negatively.
struct Taps {
  std::vector<std::uint32_t> offset;  // per output pixel: start in index/weight; one past: next
  std::vector<std::int32_t> index;
  std::vector<std::int32_t> weight;  // fixed point, kWeightBits fraction bits, summing to kOne
};

// Catmull-Rom: the cubic through neighbouring pixels with their slopes, so enlarged pictures
// stay sharp without the blocks of repeated pixels.
double CatmullRom(double x) {
  x = x < 0 ? -x : x;
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

Taps EnlargingTaps(std::int32_t sourceSize, std::int32_t outputSize) {
  Taps t;
  const double scale = static_cast<double>(sourceSize) / outputSize;
  for (std::int32_t o = 0; o < outputSize; ++o) {
    t.offset.push_back(static_cast<std::uint32_t>(t.index.size()));
    const double centre = (o + 0.5) * scale - 0.5;
    const auto base = static_cast<std::int32_t>(std::floor(centre));
    double raw[4];
    double total = 0;
    for (int k = 0; k < 4; ++k) total += raw[k] = CatmullRom(centre - (base - 1 + k));
    std::int32_t sum = 0, largest = 0;
    std::size_t largestAt = t.weight.size();
    for (int k = 0; k < 4; ++k) {
      const auto w = static_cast<std::int32_t>(std::lround(raw[k] / total * kOne));
      if (w > largest) largest = w, largestAt = t.weight.size();
      t.index.push_back(std::clamp(base - 1 + k, 0, sourceSize - 1));
      t.weight.push_back(w);
      sum += w;
    }
    t.weight[largestAt] += static_cast<std::int32_t>(kOne) - sum;
  }
  t.offset.push_back(static_cast<std::uint32_t>(t.index.size()));
  return t;
}

Taps AveragingTaps(std::int32_t sourceSize, std::int32_t outputSize) {
  const Footprint f = MakeFootprint(sourceSize, outputSize);
  Taps t;
  t.offset.assign(f.offset.begin(), f.offset.end());
  for (std::int32_t o = 0; o < outputSize; ++o) {
    for (std::uint32_t k = f.offset[o]; k < f.offset[o + 1]; ++k) {
      t.index.push_back(f.first[o] + static_cast<std::int32_t>(k - f.offset[o]));
      t.weight.push_back(static_cast<std::int32_t>(f.weights[k]));
    }
  }
  return t;
}

// A picture enlarged along at least one axis: Catmull-Rom where it grows, area averaging where
// it does not.
void Interpolate(const Bitmap& source, Bitmap& result) {
  const std::int32_t sw = source.Width(), sh = source.Height();
  const std::int32_t w = result.Width(), h = result.Height();
  const Taps tx = w > sw ? EnlargingTaps(sw, w) : AveragingTaps(sw, w);
  const Taps ty = h > sh ? EnlargingTaps(sh, h) : AveragingTaps(sh, h);
  const std::size_t rowSums = 3 * std::size_t(w);
  // Every source row resampled horizontally once, as it is first needed; rows are kept while a
  // later output row may still take them.
  std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(sh));
  std::vector<std::int64_t> sums(rowSums);
  auto rowOf = [&](std::int32_t y) -> const std::int32_t* {
    auto& row = rows[static_cast<std::size_t>(y)];
    if (row.empty()) {
      row.resize(rowSums);
      const std::uint8_t* in = source.TopRow(y);
      for (std::int32_t o = 0; o < w; ++o) {
        std::int32_t b = 0, g = 0, r = 0;
        for (std::uint32_t k = tx.offset[o]; k < tx.offset[o + 1]; ++k) {
          const std::uint8_t* p = in + 3 * static_cast<std::size_t>(tx.index[k]);
          b += p[0] * tx.weight[k];
          g += p[1] * tx.weight[k];
          r += p[2] * tx.weight[k];
        }
        row[3 * std::size_t(o)] = b;
        row[3 * std::size_t(o) + 1] = g;
        row[3 * std::size_t(o) + 2] = r;
      }
    }
    return row.data();
  };
  std::int32_t lowestKept = 0;
  for (std::int32_t oy = 0; oy < h; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    std::int32_t lowest = sh;
    for (std::uint32_t k = ty.offset[oy]; k < ty.offset[oy + 1]; ++k) {
      const std::int32_t wy = ty.weight[k];
      lowest = std::min(lowest, ty.index[k]);
      if (wy == 0) continue;
      const std::int32_t* row = rowOf(ty.index[k]);
      for (std::size_t i = 0; i < rowSums; ++i) sums[i] += static_cast<std::int64_t>(row[i]) * wy;
    }
    // Rows above every tap of this output row are not taken again.
    for (; lowestKept < lowest; ++lowestKept) {
      std::vector<std::int32_t>().swap(rows[static_cast<std::size_t>(lowestKept)]);
    }
    std::uint8_t* out = result.TopRow(oy);
    constexpr std::int64_t kHalf = std::int64_t{1} << (2 * kWeightBits - 1);
    for (std::size_t i = 0; i < rowSums; ++i) {
      const std::int64_t v = (sums[i] + kHalf) >> (2 * kWeightBits);
      out[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
    }
  }
}

}  // namespace

std::unique_ptr<Bitmap> ResamplePicture(const Bitmap& source, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0 || source.BitCount() != 24) Raise(err::kInvalidCall);
  auto result = Bitmap::CreateDib(w, h, 24);
  if (!result) Raise(err::kOutOfMemory);
  const std::int32_t sw = source.Width(), sh = source.Height();
  if (sw == w && sh == h) {
    std::memcpy(result->Bits(), source.Bits(), static_cast<std::size_t>(source.SizeImage()));
    return result;
  }
  if (w > sw || h > sh) {
    Interpolate(source, *result);
    return result;
  }
  const Footprint fx = MakeFootprint(sw, w), fy = MakeFootprint(sh, h);
  const std::size_t rowSums = 3 * std::size_t(w);
  // Two horizontally resampled source rows are kept: neighbouring output rows share at most
  // their boundary rows, so each source row is resampled about once.
  std::vector<std::uint32_t> cache(2 * rowSums);
  std::int32_t cached[2] = {-1, -1};
  std::vector<std::uint32_t> sums(rowSums);  // at most 255 * kOne * kOne: fits
  auto rowOf = [&](std::int32_t y) -> const std::uint32_t* {
    for (int s = 0; s < 2; ++s) {
      if (cached[s] == y) return cache.data() + s * rowSums;
    }
    const int s = cached[0] < cached[1] ? 0 : 1;  // the older, lower row goes
    cached[s] = y;
    std::uint32_t* row = cache.data() + s * rowSums;
    HorizontalRow(source.TopRow(y), fx, w, row);
    return row;
  };
  for (std::int32_t oy = 0; oy < h; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    std::int32_t y = fy.first[oy];
    for (std::uint32_t k = fy.offset[oy]; k < fy.offset[oy + 1]; ++k, ++y) {
      const std::uint32_t wy = fy.weights[k];
      if (wy == 0) continue;
      const std::uint32_t* row = rowOf(y);
      for (std::size_t i = 0; i < rowSums; ++i) sums[i] += row[i] * wy;
    }
    std::uint8_t* out = result->TopRow(oy);
    constexpr std::uint32_t kHalf = 1u << (2 * kWeightBits - 1);
    for (std::size_t i = 0; i < rowSums; ++i) {
      out[i] = static_cast<std::uint8_t>((sums[i] + kHalf) >> (2 * kWeightBits));
    }
  }
  return result;
}

}  // namespace jx::platform
