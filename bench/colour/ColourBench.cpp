// Optimal palette and palette application on a 4000 x 3000 photograph-like picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "colour/cColourReduceDIB.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"

namespace {

// Times three jobs on one synthetic 24-bit picture: building a palette, applying it, and reducing
// to black and white. The picture is painted once, on first use, and kept as the master for the
// whole run. Palette building reads the master directly, while the two converting benchmarks
// refill a working copy from it with the clock paused, so that each iteration starts from the same
// pixels. Targets are created and touched before the timed loop.
constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;

// Smooth shading, a few soft-edged objects and sensor-like noise: many distinct colours that
// cluster the way a photograph's do.
const jx::cDIBSection& Photograph() {
  // Painting happens on the first call and the result lives until the program ends. Callers reach
  // it before their loop or while timing is paused, so its cost stays out of the figures.
  static const std::unique_ptr<jx::cDIBSection> picture = [] {
    auto dib = std::make_unique<jx::cDIBSection>();
    dib->Create(kWidth, kHeight);
    std::uint32_t seed = 12345;
    const auto noise = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      // Uses the top byte because the low bits of such a generator repeat after short cycles. The
      // result lies in -6..6: a top byte of 200 gives 200 % 13 = 5, hence -1.
      return static_cast<int>((seed >> 24) % 13) - 6;
    };
    const std::size_t stride = static_cast<std::size_t>(dib->BytesPerScanLine());
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = dib->DIBSectionBitsPtr() + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < kWidth; ++x) {
        const double sky = static_cast<double>(y) / kHeight;
        double r = 60 + 120 * sky + 30 * std::sin(x / 410.0);
        double g = 90 + 100 * sky + 25 * std::cos(y / 290.0 + x / 800.0);
        double b = 140 + 90 * sky;
        const double dx = x - 1300.0;
        const double dy = y - 1100.0;
        const double d = std::sqrt(dx * dx + dy * dy);
        // At the centre shade is 1 and red is 230; at the rim it is 1 - 700/900, about 0.22, and
        // red is about 74. The ball ends before x = 2000, so the wall below never overlaps it.
        if (d < 700) {  // a warm, shaded ball
          const double shade = 1.0 - d / 900.0;
          r = 200 * shade + 30;
          g = 120 * shade + 20;
          b = 60 * shade + 10;
        }
        if (x > 2600 && x < 3600 && y > 400 && y < 2400) {  // a patterned wall
          const double t = std::sin(x / 23.0) * std::sin(y / 31.0);
          r = 110 + 60 * t;
          g = 140 + 50 * t;
          b = 90 + 30 * t;
        }
        const auto clamp = [](double v) {
          return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        };
        // Bytes are stored blue, green, red. Each channel takes its own draw, and the separate
        // statements fix the order of the draws and so the picture.
        row[3 * x] = clamp(b + noise());
        row[3 * x + 1] = clamp(g + noise());
        row[3 * x + 2] = clamp(r + noise());
      }
    }
    return dib;
  }();
  return *picture;
}

// Both pictures are written once before timing, so that the first run does not pay for
// mapping fresh pages and every run measures the same work.
void Warm(jx::cDIBSection& dib) {
  std::memset(dib.DIBSectionBitsPtr(), 0, dib.Header().biSizeImage);
}

// The byte count comes from the master, so dib must already have been created with the same size
// and depth.
void Restore(jx::cDIBSection& dib) {
  std::memcpy(dib.DIBSectionBitsPtr(), Photograph().DIBSectionBitsPtr(),
              Photograph().Header().biSizeImage);
}

void BM_CreateOptimal(benchmark::State& state) {
  auto& picture = const_cast<jx::cDIBSection&>(Photograph());
  std::int32_t count = 0;
  for (auto _ : state) {
    jx::cPalette palette;
    palette.CreateOptimal(picture, 236, 6);
    count = palette.Count();
  }
  state.counters["entries"] = count;
  // Items are pixels, 12,000,000 per iteration. Starting the product with the 64-bit iteration
  // count keeps it from overflowing 32 bits.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CreateOptimal)->Unit(benchmark::kMillisecond);

// Arguments: diffusion (0 or 1), lookup (0 cached, 1 plain scan).
void BM_ApplyPalette(benchmark::State& state) {
  jx::cPalette palette;
  palette.CreateOptimal(const_cast<jx::cDIBSection&>(Photograph()), 236, 6);
  jx::cDIBSection from;
  jx::cDIBSection to;
  from.Create(kWidth, kHeight);
  to.Create(kWidth, kHeight);
  Warm(to);
  jx::cColourReduceDIB reducer;
  reducer.SetColourLookup(state.range(1) == 0 ? jx::ColourLookup::kCached
                                              : jx::ColourLookup::kPlainScan);
  for (auto _ : state) {
    state.PauseTiming();
    Restore(from);
    state.ResumeTiming();
    reducer.ApplyPalette(from, to, palette, state.range(0) != 0);
  }
  state.SetLabel(std::string(state.range(0) ? "diffusion" : "no diffusion") +
                 (state.range(1) ? ", plain scan" : ", cached lookup"));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
// The product of the two lists gives four runs, one for each pairing of diffusion and lookup.
BENCHMARK(BM_ApplyPalette)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"diffuse", "plain"})
    ->Unit(benchmark::kMillisecond);

void BM_BlackAndWhite(benchmark::State& state) {
  jx::cDIBSection from;
  jx::cDIBSection to;
  from.Create(kWidth, kHeight);
  to.Create(kWidth, kHeight);
  Warm(to);
  jx::cColourReduceDIB reducer;
  for (auto _ : state) {
    state.PauseTiming();
    Restore(from);
    state.ResumeTiming();
    reducer.BlackAndWhite(from, to);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlackAndWhite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
