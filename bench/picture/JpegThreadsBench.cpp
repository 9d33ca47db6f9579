// The JPEG writer on 1 to 15 threads: the 3000 x 12000 picture six photographs joined top to
// bottom make, fed in bands of 4 MiB as a run feeds it, into /dev/null. On one thread the
// picture is one segment; on more its strips are encoded side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "platform/formats/jpeg/JpegBandWriter.h"

namespace {

constexpr int kWidth = 3000, kHeight = 12000;

// Smooth light, edges, texture and sensor noise, blue-green-red.
const std::vector<std::uint8_t>& Photos() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 3);
    std::mt19937 random(7);
    auto clamp = [](double v) { return std::uint8_t(std::min(255.0, std::max(0.0, v))); };
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* q = p.data() + std::size_t(y) * kWidth * 3;
      for (int x = 0; x < kWidth; ++x, q += 3) {
        const double light = 0.5 + 0.5 * std::sin(x * 0.004) * std::cos(y * 0.003);
        const bool stripe = ((x / 97 + y / 61) % 3) == 0;
        const int noise = int(random() % 13) - 6;
        const double texture = 20 * std::sin(x * 0.21 + y * 0.13);
        q[0] = clamp(60 + 120 * light + texture + noise);
        q[1] = clamp((stripe ? 180 : 90) * light + 40 + noise);
        q[2] = clamp(200 * (1 - light) + 30 + texture / 2 + noise);
      }
    }
    return p;
  }();
  return pixels;
}

void BM_JpegThreads(benchmark::State& state) {
  const auto& pixels = Photos();
  const int threads = int(state.range(0));
  constexpr int kBand = (4 << 20) / (3 * kWidth);
  std::vector<const std::uint8_t*> rows(kBand);
  for (auto _ : state) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen("/dev/null", "wb"),
                                                         std::fclose);
    jx::platform::JpegBandWriter writer(file.get(), kWidth, kHeight, 85, nullptr, threads);
    for (int y = 0; y < kHeight; y += kBand) {
      const int n = std::min(kBand, kHeight - y);
      for (int i = 0; i < n; ++i) rows[i] = pixels.data() + std::size_t(y + i) * kWidth * 3;
      writer.Write(rows.data(), n);
    }
    writer.Finish();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_JpegThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
