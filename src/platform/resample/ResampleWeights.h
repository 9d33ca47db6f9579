#pragma once
// The weights shared by the whole-picture and the streaming resampling: per axis, the source
// pixels under each output pixel and what each contributes.
#include <cstdint>
#include <vector>

namespace jx::platform::resample {

// Weights are fixed-point with this many fraction bits (more for very large reductions) and
// sum to exactly 1 per output pixel, so a uniform area keeps its colour exactly and every
// machine computes the same result.
inline constexpr int kWeightBits = 12;

// The source pixels under each output pixel along one axis, with their weights.
struct Footprint {
  std::vector<std::int32_t> first;    // per output pixel: first source pixel
  std::vector<std::uint32_t> offset;  // per output pixel: start in weights (one past: next)
  std::vector<std::int32_t> weights;
  int bits = kWeightBits;  // fraction bits of the weights
  bool negative = false;   // some weight is below zero
};

// Reducing or keeping the size: each output pixel is the coverage-weighted mean of the source
// pixels under it (area averaging).
Footprint AreaFootprint(std::int64_t sourceSize, std::int64_t outputSize);

// Enlarging: Catmull-Rom interpolation between the four source pixels around each output
// pixel's centre, pixels past the edges taken as the edge pixel.
Footprint CatmullRomFootprint(std::int64_t sourceSize, std::int64_t outputSize);

// Area averaging where the axis keeps or loses pixels, Catmull-Rom where it gains them.
Footprint AxisFootprint(std::int64_t sourceSize, std::int64_t outputSize);

// One blue-green-red row resampled along the row: three sums per output pixel, each the
// weighted sum of 8-bit values (between 0 and 255 << fx.bits without negative weights).
void HorizontalRow(const std::uint8_t* in, const Footprint& fx, std::int32_t outWidth,
                   std::int32_t* out);
// The same for blue-green-red-alpha rows: four sums per output pixel.
void HorizontalRow4(const std::uint8_t* in, const Footprint& fx, std::int32_t outWidth,
                    std::int32_t* out);

}  // namespace jx::platform::resample
