// Stitching forty 1920 x 1080 screenshots of a scrolled page (PNG files drawn at start-up):
// the analysis alone, and the whole run against the plain join of the same files. Then the
// analysis of 24 captures of a documentation page as a browser shows it: a sticky header and a
// footer with shadows, and a scrollbar whose thumb moves. Last, twenty screenshots stitched and
// joined plainly in turn within each iteration, so that both see the same load on the machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BrowserPage.h"
#include "QuietHost.h"
#include "ScrolledPage.h"
#include "join/host/JoinImages.h"
#include "join/stitching/StitchAnalysis.h"
#include "platform/picture/Encoders.h"
#include "platform/rows/PictureRows.h"

namespace {

// The captures, written once into a private folder that goes when the program ends.
struct Screenshots {
  std::filesystem::path dir;
  std::vector<std::string> paths;

  explicit Screenshots(int count = 40) {
    char name[] = "/tmp/jx-stitch-bench-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    dir = name;
    jx::test::PageContent content;
    content.width = 1920;
    // Steps of 560 to 760 rows through a window of 960 scrolled rows.
    std::vector<std::int32_t> positions;
    std::int32_t p = 0;
    for (int i = 0; i < count; ++i) {
      positions.push_back(p);
      p += 560 + (i * 37) % 200;
    }
    content.height = positions.back() + 960;
    const auto page =
        jx::test::Capture(jx::test::DrawContent(content), jx::test::DrawBar(1920, 80, 1, 120),
                          jx::test::DrawBar(1920, 40, 2, 200), 1080, positions);
    for (int i = 0; i < count; ++i) {
      paths.push_back((dir / ("shot" + std::to_string(i) + ".png")).string());
      jx::platform::WritePng(*page.shots[static_cast<std::size_t>(i)].ToBitmap(), paths.back());
    }
  }
  ~Screenshots() { std::filesystem::remove_all(dir); }
};

const Screenshots& Shots() {
  static const Screenshots shots;
  return shots;
}

void BM_StitchAnalysisForty(benchmark::State& state) {
  std::vector<jx::OpenRowsFunction> openers;
  for (const std::string& path : Shots().paths) {
    openers.push_back([path] { return jx::platform::Open(path); });
  }
  for (auto _ : state) {
    const auto analysis = jx::AnalyseStitching(openers, true);
    for (const auto& pair : analysis.pairs) {
      if (!pair.Stitched()) state.SkipWithError("a pair was not stitched");
    }
  }
}
BENCHMARK(BM_StitchAnalysisForty)->Unit(benchmark::kMillisecond)->UseRealTime();

// The browser captures, written once like the screenshots above.
struct BrowserShots {
  std::filesystem::path dir;
  std::vector<std::string> paths;

  BrowserShots() {
    char name[] = "/tmp/jx-stitch-bench-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    dir = name;
    jx::test::Browser browser;
    browser.view = 1080;
    browser.header = jx::test::DrawTitleBar(1920, 80, 1, {40, 60, 150});
    browser.footer = jx::test::DrawTitleBar(1920, 40, 2, {90, 90, 100});
    browser.headerShadow = 16;
    browser.footerShadow = 8;
    browser.scrollbar = 15;
    std::vector<std::int32_t> positions;
    for (std::int32_t i = 0, p = 0; i < 24; ++i, p += 560 + (i * 37) % 200) positions.push_back(p);
    jx::test::DocPage page;
    page.width = 1920;
    page.height = positions.back() + 960;
    const auto shots = jx::test::Browse(jx::test::DrawDocPage(page), browser, positions).shots;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      paths.push_back((dir / ("page" + std::to_string(i) + ".png")).string());
      jx::platform::WritePng(*shots[i].ToBitmap(), paths.back());
    }
  }
  ~BrowserShots() { std::filesystem::remove_all(dir); }
};

void BM_StitchAnalysisBrowser(benchmark::State& state) {
  static const BrowserShots shots;
  std::vector<jx::OpenRowsFunction> openers;
  for (const std::string& path : shots.paths) {
    openers.push_back([path] { return jx::platform::Open(path); });
  }
  for (auto _ : state) {
    const auto analysis = jx::AnalyseStitching(openers, true);
    for (const auto& pair : analysis.pairs) {
      if (!pair.Stitched()) state.SkipWithError("a pair was not stitched");
    }
  }
}
BENCHMARK(BM_StitchAnalysisBrowser)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: the plain join; 1: stitched. Both write one tall PNG.
void BM_JoinFortyScreenshots(benchmark::State& state) {
  jx::LayoutChoices layout;
  layout.stitch = state.range(0) != 0;
  jx::bench::QuietHost host(Shots().paths, layout);
  const std::string out = (Shots().dir / "joined.png").string();
  for (auto _ : state) {
    const jx::JoinResult result = jx::JoinImages(host, out, true);
    benchmark::DoNotOptimize(result.filesWritten.size());
  }
}
BENCHMARK(BM_JoinFortyScreenshots)
    ->ArgName("stitched")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Twenty screenshots into one tall PNG, plain and stitched one after the other in each
// iteration (which goes first alternates). The counters are medians over the iterations:
// plain and stitched in milliseconds, and the stitched run over the plain one. The time
// reported is that of both runs.
void BM_StitchedOverPlainTwenty(benchmark::State& state) {
  static const Screenshots shots(20);
  jx::LayoutChoices plainLayout;
  jx::LayoutChoices stitchLayout;
  stitchLayout.stitch = true;
  jx::bench::QuietHost plainHost(shots.paths, plainLayout);
  jx::bench::QuietHost stitchHost(shots.paths, stitchLayout);
  const std::string out = (shots.dir / "joined.png").string();
  const auto timed = [&](jx::bench::QuietHost& host) {
    const auto start = std::chrono::steady_clock::now();
    const jx::JoinResult result = jx::JoinImages(host, out, true);
    benchmark::DoNotOptimize(result.filesWritten.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> plain, stitched, ratios;
  bool stitchFirst = false;
  for (auto _ : state) {
    double p = 0, s = 0;
    if (stitchFirst) {
      s = timed(stitchHost);
      p = timed(plainHost);
    } else {
      p = timed(plainHost);
      s = timed(stitchHost);
    }
    stitchFirst = !stitchFirst;
    plain.push_back(p);
    stitched.push_back(s);
    ratios.push_back(s / p);
    state.SetIterationTime(p + s);
  }
  state.counters["plain_ms"] = 1000 * Median(plain);
  state.counters["stitched_ms"] = 1000 * Median(stitched);
  state.counters["stitched/plain"] = Median(ratios);
}
BENCHMARK(BM_StitchedOverPlainTwenty)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
