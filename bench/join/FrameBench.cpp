// The cost of frames drawn into the bands: a border and a shadow around a grid of pictures, with
// square and with rounded corners (whose shadow is summed row by row near the corners). Items are
// the part's pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "join/drawing/Band.h"
#include "join/drawing/FramePainter.h"
#include "join/plan/JoinPlan.h"

namespace {

// Eight pictures of 600 x 400, four a row, framed as `d` asks.
jx::JoinPlan GridPlan(const jx::Decorations& d) {
  std::vector<jx::ProbedItem> probes(8);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    probes[i].path = "p" + std::to_string(i) + ".png";
    probes[i].info = jx::platform::PictureInfo{};
    probes[i].info->width = 600;
    probes[i].info->height = 400;
  }
  jx::LayoutChoices choices;
  choices.wrap = 4;
  choices.gap = 10;
  choices.decorations = d;
  return jx::PlanJoin(probes, {}, choices);
}

// Arguments: the shadow's blur and the corners' radius.
void BM_Frames(benchmark::State& state) {
  jx::Decorations d;
  d.border = 4;
  d.shadow = true;
  d.shadowBlur = static_cast<std::int32_t>(state.range(0));
  d.radius = static_cast<std::int32_t>(state.range(1));
  const jx::JoinPlan plan = GridPlan(d);
  const jx::PlannedCanvas& canvas = plan.canvases.at(0);
  const std::int32_t rows = 64;
  jx::Band band(canvas.width, rows, 3);
  for (auto _ : state) {
    for (std::int32_t top = 0; top < canvas.height; top += rows) {
      band.Reset(top, std::min(rows, canvas.height - top));
      jx::PaintFrames(plan, 0, band, {240, 240, 240, 0}, false);
    }
    benchmark::DoNotOptimize(band.Row(0));
  }
  state.SetItemsProcessed(state.iterations() * canvas.width * canvas.height);
}
BENCHMARK(BM_Frames)->Args({8, 0})->Args({8, 24})->Args({60, 0})->Args({60, 120})->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
