// What the program makes of a profile: whether its colours are sRGB's, which ones it refuses,
// and the profiles it makes from HEIF's colour code points.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "colour/profiles/ColourConversion.h"
#include "colour/profiles/IccProfile.h"
#include "colour/profiles/MatrixShaper.h"

namespace jx::colour {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<const Bytes> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  auto bytes = std::make_shared<Bytes>(size);
  cmsSaveProfileToMem(profile, bytes->data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// sRGB as older profiles store it: its curve as a table of 1024 entries, not a formula.
std::shared_ptr<const Bytes> TabulatedSrgb() {
  const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* formula = cmsBuildParametricToneCurve(nullptr, 4, params);
  std::vector<cmsUInt16Number> table(1024);
  for (std::size_t k = 0; k < table.size(); ++k) {
    table[k] = cmsEvalToneCurve16(formula, static_cast<cmsUInt16Number>(k * 65535 / 1023));
  }
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 1024, table.data());
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsFreeToneCurve(formula);
  return Saved(profile);
}

std::shared_ptr<const Bytes> Gamma22(double redX) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{redX, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

TEST(IccProfile, TellsSrgbFromOtherColoursAndRefusesWhatItCannotUse) {
  std::string problem;
  const auto garbage = std::make_shared<const Bytes>(600, 0x5A);
  cmsHPROFILE link = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 250);
  const auto deviceLink = Saved(link);
  auto cut = std::make_shared<Bytes>(*Gamma22(0.64));
  cut->resize(100);
  struct Case {
    const char* name;
    std::shared_ptr<const Bytes> bytes;
    bool usable;
    bool srgb;
  } cases[] = {{"Little CMS sRGB", Saved(cmsCreate_sRGBProfile()), true, true},
               {"tabulated sRGB", TabulatedSrgb(), true, true},
               {"gamma 2.2, wide green", Gamma22(0.64), true, false},
               {"grey", Saved(cmsCreateGrayProfile(cmsD50_xyY(), nullptr)), false, false},
               {"garbage", garbage, false, false},
               {"cut short", cut, false, false},
               {"device link", deviceLink, false, false}};
  // A grey profile without its curve cannot convert; one with a curve can.
  cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
  cases[3].bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), g));
  cases[3].usable = true;
  cmsFreeToneCurve(g);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    problem.clear();
    const auto profile = IccProfile::Open(c.bytes, problem);
    EXPECT_EQ(profile != nullptr, c.usable) << problem;
    EXPECT_EQ(problem.empty(), c.usable);
    if (profile) {
      EXPECT_EQ(profile->MeansSrgb(), c.srgb);
    }
  }
}

TEST(IccProfile, CodePointsMakeTheSameProfileEveryTime) {
  EXPECT_TRUE(IccProfile::CodePointsMeanSrgb(1, 13));
  EXPECT_TRUE(IccProfile::CodePointsMeanSrgb(2, 2));
  EXPECT_FALSE(IccProfile::CodePointsMeanSrgb(12, 13));
  EXPECT_FALSE(IccProfile::CodePointsMeanSrgb(1, 8));

  std::string problem;
  const auto p3 = IccProfile::FromCodePoints(12, 13, problem);
  ASSERT_NE(p3, nullptr) << problem;
  EXPECT_EQ(p3->Name(), "Display P3");
  EXPECT_FALSE(p3->MeansSrgb());
  // Made again later, it is the same file: a run's output does not depend on the clock.
  const auto again = IccProfile::FromCodePoints(12, 13, problem);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*p3->Bytes(), *again->Bytes());

  // Display P3's red lies outside sRGB: converted, it is sRGB's own red, clipped.
  const auto toSrgb = ColourConversion::Make(p3, IccProfile::Srgb(), problem);
  ASSERT_NE(toSrgb, nullptr) << problem;
  std::uint8_t bgra[8] = {0, 0, 255, 77, 128, 128, 128, 200};
  toSrgb->ConvertRow(bgra, 2, 4);
  EXPECT_EQ(bgra[2], 255);
  EXPECT_LE(bgra[1] + bgra[0], 2);
  EXPECT_EQ(bgra[3], 77);  // alpha left as it was
  EXPECT_NEAR(bgra[4], 128, 1);
  EXPECT_EQ(bgra[7], 200);

  // HDR curves are not converted: the picture reads as sRGB, with the reason.
  problem.clear();
  EXPECT_EQ(IccProfile::FromCodePoints(9, 16, problem), nullptr);
  EXPECT_FALSE(problem.empty());
}

// The integer conversion between matrix-and-curves profiles gives Little CMS's numbers to within
// a level, over a grid of every channel's range, in both pixel layouts.
TEST(MatrixShaper, GivesLittleCmsNumbers) {
  std::string problem;
  auto open = [&](std::shared_ptr<const Bytes> bytes) {
    auto p = IccProfile::Open(bytes, problem);
    EXPECT_NE(p, nullptr) << problem;
    return p;
  };
  const auto srgb = IccProfile::Srgb();
  const auto p3 = IccProfile::FromCodePoints(12, 13, problem);
  const auto wide = open(Gamma22(0.64));
  const auto tabulated = open(TabulatedSrgb());
  cmsToneCurve* g18 = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves[3] = {g18, g18, g18};
  const cmsCIExyY d50{0.3457, 0.3585, 1};
  const cmsCIExyYTRIPLE romm{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
  const auto rommRgb = open(Saved(cmsCreateRGBProfile(&d50, &romm, curves)));
  cmsFreeToneCurve(g18);
  const std::pair<std::shared_ptr<const IccProfile>, std::shared_ptr<const IccProfile>> pairs[] = {
      {p3, srgb}, {srgb, wide}, {rommRgb, srgb}, {srgb, rommRgb}, {tabulated, p3}};
  std::vector<std::uint8_t> grid;
  for (int b = 0; b < 256; b += 15) {
    for (int g = 0; g < 256; g += 15) {
      for (int r = 0; r < 256; r += 5) {
        grid.insert(grid.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(r)});
      }
    }
  }
  const auto width = static_cast<std::int32_t>(grid.size() / 3);
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(from->Name() + " into " + to->Name());
    const auto fast = MatrixShaper::Make(*from, *to);
    ASSERT_NE(fast, nullptr);
    cmsHTRANSFORM t =
        cmsCreateTransform(from->Handle(), TYPE_BGR_8, to->Handle(), TYPE_BGR_8,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(t, nullptr);
    std::vector<std::uint8_t> want(grid.size()), got = grid;
    cmsDoTransform(t, grid.data(), want.data(), static_cast<cmsUInt32Number>(width));
    cmsDeleteTransform(t);
    fast->ConvertRow(got.data(), width, 3);
    int worst = 0;
    for (std::size_t k = 0; k < got.size(); ++k)
      worst = std::max(worst, std::abs(got[k] - want[k]));
    EXPECT_LE(worst, 1);
    // With alpha, the same colours and the alpha untouched.
    std::vector<std::uint8_t> bgra;
    for (std::size_t k = 0; k < grid.size(); k += 3) {
      bgra.insert(bgra.end(), {grid[k], grid[k + 1], grid[k + 2], static_cast<std::uint8_t>(k)});
    }
    fast->ConvertRow(bgra.data(), width, 4);
    for (std::size_t p = 0; p < static_cast<std::size_t>(width); ++p) {
      ASSERT_EQ(bgra[4 * p + 3], static_cast<std::uint8_t>(3 * p));
      for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(bgra[4 * p + c], got[3 * p + c]);
    }
    // The vector paths this processor has give the scalar path's numbers, over the grid and at
    // widths around their blocks of pixels, and leave the bytes after the row alone.
    unsigned noise = 7;
    if (from == p3 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
      EXPECT_TRUE(fast->Usable(MatrixShaper::Path::kAvx512));  // so the check below runs
    }
    for (const auto path : {MatrixShaper::Path::kAvx2, MatrixShaper::Path::kAvx512}) {
      if (!fast->Usable(path)) continue;
      SCOPED_TRACE(path == MatrixShaper::Path::kAvx2 ? "AVX2" : "AVX-512");
      std::vector<std::uint8_t> vector = grid;
      fast->ConvertRow(vector.data(), width, 3, path);
      EXPECT_EQ(vector, got);
      for (const int pixelBytes : {3, 4}) {
        for (const std::int32_t w : {1, 7, 8, 9, 31, 32, 33, 40, 63, 64, 65, 95, 96, 97, 200}) {
          std::vector<std::uint8_t> row(static_cast<std::size_t>(w * pixelBytes) + 128);
          for (auto& v : row)
            v = static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
          std::vector<std::uint8_t> scalar = row, fastest = row;
          fast->ConvertRow(scalar.data(), w, pixelBytes, MatrixShaper::Path::kScalar);
          fast->ConvertRow(fastest.data(), w, pixelBytes, path);
          ASSERT_EQ(fastest, scalar) << w << " pixels of " << pixelBytes;
          ASSERT_TRUE(std::equal(row.end() - 128, row.end(), fastest.end() - 128));
        }
      }
    }
  }
}

}  // namespace
}  // namespace jx::colour
