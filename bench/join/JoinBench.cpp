// The join's own work apart from the codecs: planning, the canvas, drawing and the bitmap
// writer, on pictures held in memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "QuietHost.h"
#include "join/drawing/PictureSource.h"
#include "join/host/JoinImages.h"
#include "join/plan/JoinPlan.h"

namespace {

// Times jx::JoinImages and jx::PlanJoin without decoding a picture file. MemorySource takes the
// place of the disk: it reports one size and depth for every name and makes the pixels when a
// picture is opened, so that filling counts towards the join's time. The names it invents are also
// the QuietHost's list, which is how the two agree on what is joined. Planning is timed apart, on
// probe results built before its loop.
class MemorySource final : public jx::PictureSource {
 public:
  MemorySource(int count, std::int32_t w, std::int32_t h, int bits) : w_(w), h_(h), bits_(bits) {
    for (int i = 0; i < count; ++i) names_.push_back("p" + std::to_string(i) + ".bmp");
  }
  const std::vector<std::string>& Names() const { return names_; }
  jx::platform::PictureInfo Probe(const std::string&) override { return {w_, h_, bits_}; }
  std::unique_ptr<jx::platform::PictureRows> Open(const std::string& path,
                                                  const jx::platform::PictureReading&) override {
    // The bitmap has 24 bits whatever depth Probe reports, so Arg(8) changes what the join is told
    // and not the pixels it gets.
    auto b = jx::platform::Bitmap::CreateDib(w_, h_, 24);
    std::uint8_t* bits = b->Bits();
    // Names of equal length give equal pictures: p0.bmp to p5.bmp have 6 characters, so each
    // starts with the bytes 222, 229, 236.
    const auto seed = static_cast<std::uint8_t>(path.size() * 37);
    for (std::int32_t i = 0; i < b->SizeImage(); ++i)
      bits[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return jx::platform::HeldRows(std::move(b));
  }

 private:
  std::int32_t w_, h_;
  int bits_;
  std::vector<std::string> names_;
};

std::string OutputFolder() {
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. The caller
  // removes the folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "jx-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Six 3000 x 2000 pictures top to bottom into a bitmap: args are the inputs' bits per pixel.
void BM_JoinSixPhotosToBitmap(benchmark::State& state) {
  MemorySource source(6, 3000, 2000, static_cast<int>(state.range(0)));
  jx::bench::QuietHost host(source.Names());
  const std::string folder = OutputFolder();
  for (auto _ : state) {
    const auto result = jx::JoinImages(host, source, folder + "/joined.bmp", true);
    benchmark::DoNotOptimize(result.filesWritten.size());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * 6 * 3000 * 2000);
}
BENCHMARK(BM_JoinSixPhotosToBitmap)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Planning alone: ten thousand pictures left to right, cut into parts.
void BM_PlanTenThousand(benchmark::State& state) {
  std::vector<jx::ProbedItem> probes;
  for (int i = 0; i < 10000; ++i) {
    // Widths run from 640 to 939, then start over at i = 300.
    probes.push_back(
        {"p.jpg", jx::platform::PictureInfo{640 + i % 300, 480, 24}, std::nullopt, {}});
  }
  jx::LayoutOptions options;
  options.reduced = true;
  options.percent = 37;
  for (auto _ : state) {
    const auto plan = jx::PlanJoin(probes, options);
    benchmark::DoNotOptimize(plan.canvases.size());
  }
}
BENCHMARK(BM_PlanTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
