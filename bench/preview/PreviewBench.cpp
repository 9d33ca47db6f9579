// What the preview costs: planning a hundred pictures at each change (headers cached, and cold),
// and a thumbnail of one photograph by reduced decoding.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "platform/picture/Thumbnail.h"
#include "preview/PreviewModel.h"
#include "preview/ProbeCache.h"

namespace {

namespace fs = std::filesystem;

// A hundred 1920 x 1080 JPEGs (copies of one) and a PNG, made once.
struct Pictures {
  // The folder is unique to this run, and the destructor removes it with everything in it.
  fs::path dir;
  std::vector<std::string> jpegs;
  std::string png;

  Pictures() {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/jx-preview-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    auto b = jx::platform::Bitmap::CreateDib(1920, 1080, 24);
    for (std::int32_t y = 0; y < 1080; ++y) {
      std::uint8_t* row = b->TopRow(y);
      // Runs over bytes, three to a pixel at 24 bits. The sum wraps at 256: x = 700, y = 200 gives
      // 100 + 200 = 300, stored as 44.
      for (std::int32_t x = 0; x < 3 * 1920; ++x) row[x] = static_cast<std::uint8_t>(x / 7 + y);
    }
    const std::string first = (dir / "p0.jpg").string();
    jx::platform::WriteJpeg(*b, first, 85);
    png = (dir / "p.png").string();
    jx::platform::WritePng(*b, png);
    jpegs.push_back(first);
    // Starts at 1 because p0.jpg is already in the list, which makes 100 paths. Copying spares 99
    // encodings and gives equal content under different paths.
    for (int i = 1; i < 100; ++i) {
      jpegs.push_back((dir / ("p" + std::to_string(i) + ".jpg")).string());
      fs::copy_file(first, jpegs.back());
    }
  }
  ~Pictures() { fs::remove_all(dir); }
};

// Built at the first call and shared by the benchmarks; being static, it is destroyed at normal
// program exit, which removes the folder.
Pictures& Files() {
  static Pictures pictures;
  return pictures;
}

jx::JoinRequest Input() {
  jx::JoinRequest input;
  input.inputs = Files().jpegs;
  input.outputFile = (Files().dir / "joined.jpg").string();
  input.vertical = true;
  input.choices.wrap = 4;
  input.choices.gap = 8;
  return input;
}

void BM_PreviewPlanCached(benchmark::State& state) {
  // Lives outside the timed loop, so headers probed in the first iteration are there for the later
  // ones.
  jx::preview::ProbeCache cache(
      [](const std::string& path) { return jx::platform::ProbePicture(path); });
  const auto input = Input();
  const jx::ProbeFunction probe = [&](const std::string& path) { return cache.Probe(path); };
  for (auto _ : state) benchmark::DoNotOptimize(jx::preview::MakePreview(input, probe));
}
BENCHMARK(BM_PreviewPlanCached)->Unit(benchmark::kMillisecond);

void BM_PreviewPlanCold(benchmark::State& state) {
  const auto input = Input();
  for (auto _ : state) {
    // A new cache in each iteration starts empty, so the headers are probed again; building and
    // destroying it is timed too.
    jx::preview::ProbeCache cache(
        [](const std::string& path) { return jx::platform::ProbePicture(path); });
    const jx::ProbeFunction probe = [&](const std::string& path) { return cache.Probe(path); };
    benchmark::DoNotOptimize(jx::preview::MakePreview(input, probe));
  }
}
BENCHMARK(BM_PreviewPlanCold)->Unit(benchmark::kMillisecond);

void BM_ThumbnailJpeg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(jx::platform::LoadThumbnail(Files().jpegs[0], 160));
}
BENCHMARK(BM_ThumbnailJpeg)->Unit(benchmark::kMillisecond);

// The PNG was written from the same bitmap as the JPEG, so the two thumbnail timings compare
// formats at equal picture size.
void BM_ThumbnailPng(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(jx::platform::LoadThumbnail(Files().png, 160));
}
BENCHMARK(BM_ThumbnailPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
