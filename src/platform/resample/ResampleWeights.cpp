#include "platform/resample/ResampleWeights.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace jx::platform::resample {

namespace {

// Moves the rounding remainder of an output pixel's weights (from `begin` on) to its largest
// one, so that they sum to exactly one.
void Normalise(Footprint& f, std::size_t begin) {
  std::int64_t sum = 0;
  std::size_t largestAt = begin;
  for (std::size_t k = begin; k < f.weights.size(); ++k) {
    sum += f.weights[k];
    if (f.weights[k] > f.weights[largestAt]) largestAt = k;
  }
  f.weights[largestAt] += static_cast<std::int32_t>((std::int64_t{1} << f.bits) - sum);
}

}  // namespace

namespace {

// Area weights with `bits` fraction bits. Coarse: each share rounded and the remainder given to
// the largest. Fine: each share rounded down and the units left over given to the largest
// fractions, so that no weight strays by more than one unit.
Footprint AreaWeights(std::int64_t sourceSize, std::int64_t outputSize, int bits, bool fine) {
  Footprint f;
  f.bits = bits;
  f.first.resize(static_cast<std::size_t>(outputSize));
  f.offset.resize(static_cast<std::size_t>(outputSize) + 1);
  const std::int64_t one = std::int64_t{1} << bits;
  std::vector<std::int64_t> fractions;
  std::vector<std::size_t> order;
  // In units of 1 / (sourceSize * outputSize): source pixel i spans [i*out, (i+1)*out),
  // output pixel o spans [o*src, (o+1)*src).
  for (std::int64_t o = 0; o < outputSize; ++o) {
    const std::int64_t lo = o * sourceSize, hi = lo + sourceSize;
    const std::int64_t i0 = lo / outputSize, i1 = (hi - 1) / outputSize;
    f.first[o] = static_cast<std::int32_t>(i0);
    const std::size_t begin = f.weights.size();
    f.offset[o] = static_cast<std::uint32_t>(begin);
    fractions.clear();
    std::int64_t sum = 0;
    for (std::int64_t i = i0; i <= i1; ++i) {
      const std::int64_t cover = std::min(hi, (i + 1) * outputSize) - std::max(lo, i * outputSize);
      const std::int64_t share =
          fine ? cover * one / sourceSize : (cover * one + sourceSize / 2) / sourceSize;
      f.weights.push_back(static_cast<std::int32_t>(share));
      fractions.push_back(cover * one % sourceSize);
      sum += share;
    }
    if (!fine) {
      Normalise(f, begin);
      continue;
    }
    order.resize(fractions.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return fractions[a] != fractions[b] ? fractions[a] > fractions[b] : a < b;
    });
    for (std::int64_t k = 0; k < one - sum; ++k) ++f.weights[begin + order[std::size_t(k)]];
  }
  f.offset[outputSize] = static_cast<std::uint32_t>(f.weights.size());
  f.negative =
      std::any_of(f.weights.begin(), f.weights.end(), [](std::int32_t w) { return w < 0; });
  return f;
}

// Enough for shares of a few thousand source pixels, few enough that 255 times a weight sum
// fits 32 bits.
constexpr int kFineWeightBits = 20;

}  // namespace

Footprint AreaFootprint(std::int64_t sourceSize, std::int64_t outputSize) {
  Footprint f = AreaWeights(sourceSize, outputSize, kWeightBits, false);
  // Past some 90 source pixels to one, the rounded shares can leave the remainder below zero:
  // such reductions take finer weights, which never go below zero.
  if (f.negative) f = AreaWeights(sourceSize, outputSize, kFineWeightBits, true);
  return f;
}

Footprint CatmullRomFootprint(std::int64_t sourceSize, std::int64_t outputSize) {
  // Up to four weights an output pixel, counted in 32 bits.
  if (outputSize > std::int64_t{UINT32_MAX / 4}) throw std::bad_alloc();
  Footprint f;
  f.first.resize(static_cast<std::size_t>(outputSize));
  f.offset.resize(static_cast<std::size_t>(outputSize) + 1);
  const std::int64_t last = sourceSize - 1;
  for (std::int64_t o = 0; o < outputSize; ++o) {
    // The output pixel's centre in source pixels, (2o + 1) * src / (2 * out) - 1/2, as
    // whole pixels i and a fraction t in 16 bits, all in integers so every machine agrees.
    const std::int64_t numerator = (2 * o + 1) * sourceSize - outputSize;
    const std::int64_t denominator = 2 * outputSize;
    std::int64_t i = numerator / denominator, r = numerator % denominator;
    if (r < 0) --i, r += denominator;
    const std::int64_t t = (r << 16) / denominator;
    const std::int64_t t2 = t * t, t3 = t2 * t;  // 32 and 48 fraction bits
    // The Catmull-Rom weights of pixels i-1 .. i+2 with 48 fraction bits.
    const std::int64_t w48[4] = {(-t3 + 2 * (t2 << 16) - (t << 32)) / 2,
                                 (3 * t3 - 5 * (t2 << 16) + (std::int64_t{2} << 48)) / 2,
                                 (-3 * t3 + 4 * (t2 << 16) + (t << 32)) / 2, (t3 - (t2 << 16)) / 2};
    // Taps past an edge count as the edge pixel.
    const std::int64_t lo = std::clamp<std::int64_t>(i - 1, 0, last);
    const std::int64_t hi = std::clamp<std::int64_t>(i + 2, 0, last);
    f.first[o] = static_cast<std::int32_t>(lo);
    const std::size_t begin = f.weights.size();
    f.offset[o] = static_cast<std::uint32_t>(begin);
    f.weights.resize(begin + static_cast<std::size_t>(hi - lo + 1), 0);
    constexpr std::int64_t kHalf = std::int64_t{1} << (47 - kWeightBits);
    for (int k = 0; k < 4; ++k) {
      const std::int64_t at = std::clamp<std::int64_t>(i - 1 + k, 0, last);
      f.weights[begin + static_cast<std::size_t>(at - lo)] +=
          static_cast<std::int32_t>((w48[k] + kHalf) >> (48 - kWeightBits));
    }
    Normalise(f, begin);
    for (std::size_t k = begin; k < f.weights.size(); ++k) f.negative |= f.weights[k] < 0;
  }
  f.offset[outputSize] = static_cast<std::uint32_t>(f.weights.size());
  return f;
}

Footprint AxisFootprint(std::int64_t sourceSize, std::int64_t outputSize) {
  return outputSize > sourceSize ? CatmullRomFootprint(sourceSize, outputSize)
                                 : AreaFootprint(sourceSize, outputSize);
}

namespace {

// Channels sums per output pixel, each the weighted sum of one channel of the source pixels.
// The sums are named one by one: as an array indexed in a loop, GCC keeps them in memory.
template <int Channels>
void WeighRow(const std::uint8_t* in, const Footprint& fx, std::int32_t outWidth,
              std::int32_t* out) {
  static_assert(Channels == 3 || Channels == 4);
  for (std::int32_t o = 0; o < outWidth; ++o, out += Channels) {
    const std::uint8_t* p = in + Channels * std::size_t(fx.first[o]);
    std::int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::uint32_t k = fx.offset[o]; k < fx.offset[o + 1]; ++k, p += Channels) {
      const std::int32_t w = fx.weights[k];
      s0 += p[0] * w;
      s1 += p[1] * w;
      s2 += p[2] * w;
      if constexpr (Channels == 4) s3 += p[3] * w;
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    if constexpr (Channels == 4) out[3] = s3;
  }
}

}  // namespace

void HorizontalRow(const std::uint8_t* in, const Footprint& fx, std::int32_t outWidth,
                   std::int32_t* out) {
  WeighRow<3>(in, fx, outWidth, out);
}

void HorizontalRow4(const std::uint8_t* in, const Footprint& fx, std::int32_t outWidth,
                    std::int32_t* out) {
  WeighRow<4>(in, fx, outWidth, out);
}

}  // namespace jx::platform::resample
