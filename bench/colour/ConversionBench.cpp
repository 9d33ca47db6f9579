// How fast a picture's rows are converted between two matrix-and-curves profiles (Display P3
// into sRGB): arg 3 for rows of blue-green-red, 4 with alpha.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "colour/profiles/ColourConversion.h"

namespace {

// Display P3 as HEIF's colour code points describe it, which is the profile phones embed.
std::shared_ptr<const jx::colour::IccProfile> DisplayP3() {
  std::string problem;
  return jx::colour::IccProfile::FromCodePoints(12, 13, problem);
}

void BM_ConvertRows(benchmark::State& state) {
  const int pixelBytes = static_cast<int>(state.range(0));
  constexpr std::int32_t kWidth = 2000, kRows = 64;
  std::string problem;
  const auto conversion =
      jx::colour::ColourConversion::Make(DisplayP3(), jx::colour::IccProfile::Srgb(), problem);
  if (!conversion) state.SkipWithError(problem.c_str());
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kRows * pixelBytes);
  // A photograph's smooth gradients with a little noise, as in the joining benchmark.
  unsigned noise = 12345;
  for (std::int32_t y = 0; y < kRows; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * pixelBytes;
      const int n = static_cast<int>(((noise = noise * 1103515245u + 12345u) >> 16) % 9) - 4;
      const int levels[4] = {x * 255 / kWidth + n, y * 255 / kRows + n, 160 + n, 200};
      for (int k = 0; k < pixelBytes; ++k)
        p[k] = static_cast<std::uint8_t>(std::clamp(levels[k], 0, 255));
    }
  }
  const std::vector<std::uint8_t> original = pixels;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = original;
    state.ResumeTiming();
    for (std::int32_t y = 0; y < kRows; ++y) {
      conversion->ConvertRow(pixels.data() + static_cast<std::size_t>(y) * kWidth * pixelBytes,
                             kWidth, pixelBytes);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_ConvertRows)->Arg(3)->Arg(4);

// What a run pays before converting a pixel: a picture's profile opened and checked (arg 0), and
// its conversion into sRGB made too (arg 1).
void BM_MakeConversion(benchmark::State& state) {
  const auto bytes = DisplayP3()->Bytes();
  for (auto _ : state) {
    std::string problem;
    const auto p3 = jx::colour::IccProfile::Open(bytes, problem);
    if (state.range(0) == 1) {
      benchmark::DoNotOptimize(
          jx::colour::ColourConversion::Make(p3, jx::colour::IccProfile::Srgb(), problem));
    }
    benchmark::DoNotOptimize(p3);
  }
}
BENCHMARK(BM_MakeConversion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
