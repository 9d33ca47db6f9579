// Writing a 4000 x 3000 photograph-like picture at each depth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "BitmapSaver.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"

namespace {

// Smooth gradients with fine texture, so that a picture holds many distinct colours as a
// photograph does.
void PaintPhotoLike(jx::cDIBSection& dib) {
  for (int y = 0; y < dib.Height(); ++y) {
    std::uint8_t* p =
        dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
    for (int x = 0; x < dib.Width(); ++x, p += 3) {
      const double t = std::sin(x * 0.003) * std::cos(y * 0.004);
      // The wave spans 28..228 and the texture adds 0..22, so the sum peaks at 250 and never wraps
      // in a byte.
      p[0] = static_cast<std::uint8_t>(128 + 100 * t + ((x * 7 + y * 3) % 23));
      p[1] = static_cast<std::uint8_t>((x / 16 + y / 12) % 200 + ((x ^ y) & 15));
      // Integer division keeps each half at 127 or less: at x = 3999, 255 * 3999 / 4000 is 254,
      // halved to 127. Both halves together reach 254.
      p[2] = static_cast<std::uint8_t>(255 * x / dib.Width() / 2 + 255 * y / dib.Height() / 2);
    }
  }
}

void BM_Save(benchmark::State& state) {
  const auto depth = static_cast<std::int32_t>(state.range(0));
  jx::cDIBSection source;
  source.Create(4000, 3000);
  PaintPhotoLike(source);
  const auto path = (std::filesystem::temp_directory_path() / "jx-save-bench.bmp").string();
  jx::cDIBSection dib;
  for (auto _ : state) {
    state.PauseTiming();
    // The picture is created and filled afresh while the clock is stopped, and pal starts empty,
    // so nothing Save does to either can carry over into the next iteration.
    dib.Create(4000, 3000);
    std::memcpy(dib.DIBSectionBitsPtr(), source.DIBSectionBitsPtr(), source.Header().biSizeImage);
    std::unique_ptr<jx::cPalette> pal;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        jx::test::BitmapSaver().Save(path, dib, pal, depth, jx::ReductionNone));
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}

}  // namespace

// Wall-clock time is reported, so waiting on the disk counts as well as processor work.
BENCHMARK(BM_Save)
    ->ArgName("depth")
    ->Arg(jx::Depth1Bit)
    ->Arg(jx::Depth4Bit)
    ->Arg(jx::Depth8Bit)
    ->Arg(jx::Depth24Bit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
