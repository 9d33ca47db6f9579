// What keeping transparency costs: twenty screenshots with alpha (1440 x 900, rounded corners
// and a soft shadow clear or half clear) joined top to bottom into PNG, over the usual
// background (arg 0) and on a transparent one (arg 1). The two should take about the same time.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "join/Join.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1440, kHeight = 900, kShots = 20;

// A window-like screenshot: flat areas, text-like detail, a shadow fading out at the edges.
void WriteShot(const std::string& path, unsigned seed) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::mt19937 noise(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const int edge = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
      const bool text = (y / 14) % 3 != 0 && (x / 7 + y / 14 + seed) % 5 != 0 && noise() % 3 == 0;
      const std::uint8_t shade = text ? 30 : static_cast<std::uint8_t>(235 + seed % 10);
      p[0] = shade;
      p[1] = shade;
      p[2] = static_cast<std::uint8_t>(shade + (y < 40 ? 10 : 0));
      p[3] = edge >= 24 ? 255 : static_cast<std::uint8_t>(edge * 10);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) std::abort();
}

struct Shots {
  std::string folder;
  std::vector<std::string> files;
  Shots() {
    folder = (fs::temp_directory_path() / "jx-alpha-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    for (unsigned i = 0; i < kShots; ++i) {
      files.push_back(folder + "/shot" + std::to_string(i) + ".png");
      WriteShot(files.back(), i);
    }
  }
  ~Shots() { fs::remove_all(folder); }
};

void BM_TransparentScreenshots(benchmark::State& state) {
  static Shots shots;
  jx::JoinRequest request;
  request.inputs = shots.files;
  request.vertical = true;
  if (state.range(0) == 1) request.choices.background = {0, 0, 0, 0};
  request.outputFile = shots.folder + "/joined.png";
  jx::JoinEvents events;
  for (auto _ : state) {
    const jx::JoinResult result = jx::Join(request, events, [] { return false; });
    if (result.failures != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_TransparentScreenshots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
