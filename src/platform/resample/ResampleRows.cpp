#include "platform/resample/ResampleRows.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/core/RuntimeError.h"
#include "platform/resample/ResampleWeights.h"
#include "platform/rows/PremultipliedAlpha.h"

namespace jx::platform {

using resample::Footprint;
using resample::kWeightBits;

struct ResampleRows::State {
  Footprint fx, fy;
  int n = 3;  // bytes of a pixel: 4 with alpha
  // Some weight is negative, so that sums may leave 0..255 and are clamped, or finer than
  // usual: the sums are kept in 64 bits.
  bool signedSums = false;
  std::vector<std::uint8_t> sourceRow;
  // Horizontally resampled source rows: an output row reads at most four that it shares with
  // the rows around it (Catmull-Rom), or a run of its own plus the boundary rows (area).
  static constexpr int kSlots = 4;
  std::vector<std::int32_t> cache;
  std::int32_t cached[kSlots] = {-1, -1, -1, -1};
  std::vector<std::uint32_t> sums;
  std::vector<std::int64_t> signedTotals;
};

ResampleRows::ResampleRows(std::unique_ptr<PictureRows> source, std::int32_t width,
                           std::int32_t height)
    : source_(std::move(source)) {
  if (width <= 0 || height <= 0) Raise(err::kInvalidCall);
  const PictureInfo& in = source_->Info();
  info_ = {width, height, 24, in.colour};
  if (in.width <= 0 || in.height <= 0) Raise(err::kInvalidCall);
  if (in.width == width && in.height == height) return;  // rows pass through
  try {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.fx = resample::AxisFootprint(in.width, width);
    s.fy = resample::AxisFootprint(in.height, height);
    s.signedSums =
        s.fx.negative || s.fy.negative || s.fx.bits != kWeightBits || s.fy.bits != kWeightBits;
    s.n = source_->PixelBytes();
    const std::size_t rowSums = static_cast<std::size_t>(s.n) * static_cast<std::size_t>(width);
    s.sourceRow.resize(static_cast<std::size_t>(s.n) * static_cast<std::size_t>(in.width));
    s.cache.resize(State::kSlots * rowSums);
    if (s.signedSums) {
      s.signedTotals.resize(rowSums);
    } else {
      s.sums.resize(rowSums);
    }
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfMemory);
  }
}

ResampleRows::~ResampleRows() = default;

void ResampleRows::Read(std::uint8_t* const* rows, std::int32_t count) {
  if (count < 0 || count > info_.height - next_) Raise(err::kInvalidCall);
  if (!state_) {
    source_->Read(rows, count);
    next_ += count;
    return;
  }
  State& s = *state_;
  const std::size_t rowSums = static_cast<std::size_t>(s.n) * static_cast<std::size_t>(info_.width);
  // Source row y resampled along the row, reading the source up to it.
  auto rowOf = [&](std::int32_t y) -> const std::int32_t* {
    int slot = 0;
    for (int k = 0; k < State::kSlots; ++k) {
      if (s.cached[k] == y) return s.cache.data() + k * rowSums;
      if (s.cached[k] < s.cached[slot]) slot = k;  // the lowest row goes
    }
    std::uint8_t* scratch = s.sourceRow.data();
    while (source_->RowsRead() <= y) source_->Read(&scratch, 1);
    s.cached[slot] = y;
    std::int32_t* row = s.cache.data() + slot * rowSums;
    if (s.n == 4) {
      PremultiplyAlpha(scratch, source_->Info().width);
      resample::HorizontalRow4(scratch, s.fx, info_.width, row);
    } else {
      resample::HorizontalRow(scratch, s.fx, info_.width, row);
    }
    return row;
  };
  // Rows with alpha go back to straight colours.
  auto finish = [&](std::uint8_t* out) {
    if (s.n != 4) return;
    for (std::int32_t x = 0; x < info_.width; ++x) UnmultiplyAlpha(out + 4 * std::size_t(x));
  };
  for (std::int32_t i = 0; i < count; ++i, ++next_) {
    const std::int32_t oy = next_;
    std::uint8_t* out = rows[i];
    std::int32_t y = s.fy.first[oy];
    if (!s.signedSums) {
      // Each sum at most 255 << (2 * kWeightBits): fits 32 bits unsigned.
      std::fill(s.sums.begin(), s.sums.end(), 0u);
      for (std::uint32_t k = s.fy.offset[oy]; k < s.fy.offset[oy + 1]; ++k, ++y) {
        const auto wy = static_cast<std::uint32_t>(s.fy.weights[k]);
        if (wy == 0) continue;
        const std::int32_t* row = rowOf(y);
        for (std::size_t j = 0; j < rowSums; ++j) {
          s.sums[j] += static_cast<std::uint32_t>(row[j]) * wy;
        }
      }
      constexpr std::uint32_t kHalf = 1u << (2 * kWeightBits - 1);
      for (std::size_t j = 0; j < rowSums; ++j) {
        out[j] = static_cast<std::uint8_t>((s.sums[j] + kHalf) >> (2 * kWeightBits));
      }
      finish(out);
      continue;
    }
    std::fill(s.signedTotals.begin(), s.signedTotals.end(), 0);
    for (std::uint32_t k = s.fy.offset[oy]; k < s.fy.offset[oy + 1]; ++k, ++y) {
      const std::int64_t wy = s.fy.weights[k];
      if (wy == 0) continue;
      const std::int32_t* row = rowOf(y);
      for (std::size_t j = 0; j < rowSums; ++j) s.signedTotals[j] += row[j] * wy;
    }
    const int shift = s.fx.bits + s.fy.bits;
    const std::int64_t half = std::int64_t{1} << (shift - 1);
    for (std::size_t j = 0; j < rowSums; ++j) {
      const std::int64_t v = (s.signedTotals[j] + half) >> shift;
      out[j] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
    }
    finish(out);
  }
}

}  // namespace jx::platform
