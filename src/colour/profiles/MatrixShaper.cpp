/*
 * Works out integer tables and a matrix once for a pair of RGB profiles, then converts rows of
 * pixels with lookups, multiplications and shifts. Make fills light_ from the source curves,
 * matrix_ from both sets of primaries and level_ from the target curves. MakeSearch derives
 * search_ from level_, so it runs after that. Usable reads searchable_ and matrix_, so the path is
 * picked last.
 */
#include "colour/profiles/MatrixShaper.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "colour/profiles/IccProfile.h"

namespace jx::colour {

namespace {

using Matrix = std::array<double, 9>;

// The profile's primaries in the connection space, a column each; false for a profile without
// them.
bool Primaries(cmsHPROFILE profile, Matrix& m) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                   cmsSigBlueColorantTag};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[k]));
    if (xyz == nullptr) return false;
    m[k] = xyz->X, m[3 + k] = xyz->Y, m[6 + k] = xyz->Z;
  }
  return true;
}

// The adjugate over the determinant. False when the determinant is not finite or close to zero,
// where dividing by it would give useless entries; `out` is then left untouched.
bool Invert(const Matrix& m, Matrix& out) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
  out = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
         (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
         (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
         (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
         (m[0] * m[4] - m[1] * m[3]) / det};
  return true;
}

const cmsToneCurve* Curve(cmsHPROFILE profile, std::size_t channel) {
  const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  return static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[channel]));
}

}  // namespace

std::unique_ptr<MatrixShaper> MatrixShaper::Make(const IccProfile& from, const IccProfile& to) {
  if (from.ColourModel() != IccProfile::Model::kRgb ||
      to.ColourModel() != IccProfile::Model::kRgb || !cmsIsMatrixShaper(from.Handle()) ||
      !cmsIsMatrixShaper(to.Handle())) {
    return nullptr;
  }
  Matrix source{}, target{}, inverse{};
  if (!Primaries(from.Handle(), source) || !Primaries(to.Handle(), target) ||
      !Invert(target, inverse)) {
    return nullptr;
  }
  auto m = std::unique_ptr<MatrixShaper>(new MatrixShaper());
  // The sum of a row's weights times the largest light stays well inside 32 bits.
  for (std::size_t r = 0; r < 3; ++r) {
    double weights = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      double v = 0;
      // Inverse target times source: light goes into the connection space and on to the target's
      // primaries. Row r is the output channel, column c the input one. Two equal profiles give
      // about 16384 on the diagonal and 0 elsewhere.
      for (std::size_t k = 0; k < 3; ++k) v += inverse[r * 3 + k] * source[k * 3 + c];
      if (!std::isfinite(v)) return nullptr;
      weights += std::fabs(v);
      m->matrix_[r * 3 + c] = static_cast<std::int32_t>(std::lround(v * kLightSteps));
    }
    if (weights > 16) return nullptr;
  }
  for (std::size_t c = 0; c < 3; ++c) {
    const cmsToneCurve* in = Curve(from.Handle(), c);
    const cmsToneCurve* out = Curve(to.Handle(), c);
    if (in == nullptr || out == nullptr) return nullptr;
    for (int v = 0; v < 256; ++v) {
      const float light =
          std::clamp(cmsEvalToneCurveFloat(in, static_cast<float>(v) / 255), 0.f, 1.f);
      m->light_[c][static_cast<std::size_t>(v)] =
          static_cast<std::int32_t>(std::lround(light * kLightSteps));
      m->lightWords_[c][static_cast<std::size_t>(v)] =
          static_cast<std::uint16_t>(m->light_[c][static_cast<std::size_t>(v)]);
    }
    // Light is stored as the level nearest to it through the output's curve: level L from the
    // light halfway between L - 1 and L, which the curve itself gives, so it needs no inverse.
    std::array<std::uint16_t, 256> first{};
    for (std::size_t level = 1; level < 256; ++level) {
      const float light = cmsEvalToneCurveFloat(out, (static_cast<float>(level) - 0.5f) / 255);
      // With a straight output curve, level 1 starts at 0.5 / 255 * 16384 = 32.13, so at step 33,
      // and steps 0 to 32 keep level 0. The 1e-4 lets light a hair above a whole step still count
      // as that step.
      const double step = std::ceil(static_cast<double>(light) * kLightSteps - 1e-4);
      // The lower bound keeps the starts from falling even where the curve does. Light that is not
      // finite goes to kLightSteps + 1, past the last step, so this level and those above it get
      // no step.
      const auto at = static_cast<std::uint16_t>(std::clamp<double>(
          std::isfinite(step) ? step : kLightSteps + 1, first[level - 1], kLightSteps + 1));
      first[level] = at;
    }
    for (std::size_t level = 0; level < 256; ++level) {
      // The ranges meet end to end and cover the whole table. Two equal starts make an empty
      // range, and the lower level is then never stored.
      const std::size_t end = level == 255 ? kLightSteps + 1 : first[level + 1];
      std::fill(m->level_[c].begin() + first[level], m->level_[c].begin() + end,
                static_cast<std::uint8_t>(level));
    }
  }
  m->searchable_ = m->MakeSearch();
  for (const Path path : {Path::kAvx512, Path::kAvx2}) {
    if (m->Usable(path)) {
      m->path_ = path;
      break;
    }
  }
  return m;
}

bool MatrixShaper::MakeSearch() {
  for (std::size_t c = 0; c < 3; ++c) {
    // first[L]: the first step whose level is L or more (kLightSteps + 1 when none is).
    std::array<std::uint16_t, 256> first{};
    std::size_t step = 0;
    for (std::size_t level = 0; level < 256; ++level) {
      while (step <= static_cast<std::size_t>(kLightSteps) && level_[c][step] < level) ++step;
      first[level] = static_cast<std::uint16_t>(step);
    }
    for (std::size_t s = 1; s <= static_cast<std::size_t>(kLightSteps); ++s) {
      if (level_[c][s] < level_[c][s - 1]) return false;
    }
    LevelSearch& t = search_[c];
    t.middle = first[128];
    for (std::size_t k = 0; k < 5; ++k) {
      // The bit runs 64, 32, 16, 8, 4, with 128 / bit entries used: small[0] holds first[64] and
      // first[192], small[4] holds first[4], first[12] and so on to first[252].
      const std::size_t bit = std::size_t{64} >> k;
      for (std::size_t i = 0; i < 128 / bit; ++i) t.small[k][i] = first[i * 2 * bit + bit];
    }
    for (std::size_t i = 0; i < 64; ++i) t.quarter[i] = first[i * 4 + 2];
    for (std::size_t i = 0; i < 128; ++i) t.half[i] = first[i * 2 + 1];
  }
  return true;
}

bool MatrixShaper::MatrixFitsWords() const {
  // An entry of 2.0 is 32768 in fixed point, one too large, while -2.0 just fits.
  return std::all_of(matrix_.begin(), matrix_.end(),
                     [](std::int32_t v) { return v >= -32768 && v <= 32767; });
}

bool MatrixShaper::Usable(Path path) const {
  switch (path) {
    case Path::kScalar:
      return true;
    case Path::kAvx2:
#if defined(__x86_64__)
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
    case Path::kAvx512:
#if defined(__x86_64__)
      return searchable_ && MatrixFitsWords() && __builtin_cpu_supports("avx512f") != 0 &&
             __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
#else
      return false;
#endif
  }
  return false;
}

void MatrixShaper::ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes,
                              Path path) const {
  switch (path) {
    case Path::kScalar:
      ConvertScalar(row, width, pixelBytes);
      break;
    case Path::kAvx2:
      ConvertAvx2(row, width, pixelBytes);
      break;
    case Path::kAvx512:
      ConvertAvx512(row, width, pixelBytes);
      break;
  }
}

void MatrixShaper::ConvertScalar(std::uint8_t* row, std::int32_t width, int pixelBytes) const {
  const std::int32_t* m = matrix_.data();
  // Colours outside the target's primaries come out negative or above kLightSteps, which would
  // index outside level_.
  const auto clamp = [](std::int32_t v) {
    return static_cast<std::size_t>(v < 0 ? 0 : v > kLightSteps ? kLightSteps : v);
  };
  constexpr std::int32_t kHalf = kLightSteps / 2;
  for (std::int32_t x = 0; x < width; ++x, row += pixelBytes) {
    // All three channels are read before one is written, because each output mixes all three and
    // the row is converted in place.
    const std::int32_t r = light_[0][row[2]], g = light_[1][row[1]], b = light_[2][row[0]];
    // Weight and light carry 14 fractional bits each, so the shift takes the product back to 14,
    // and kHalf rounds to nearest: weight 8192 (0.5) times light 3 is 24576, plus 8192 is 32768,
    // shifted to 2.
    const std::int32_t outR = (m[0] * r + m[1] * g + m[2] * b + kHalf) >> kLightBits;
    const std::int32_t outG = (m[3] * r + m[4] * g + m[5] * b + kHalf) >> kLightBits;
    const std::int32_t outB = (m[6] * r + m[7] * g + m[8] * b + kHalf) >> kLightBits;
    row[2] = level_[0][clamp(outR)];
    row[1] = level_[1][clamp(outG)];
    row[0] = level_[2][clamp(outB)];
  }
}

}  // namespace jx::colour
