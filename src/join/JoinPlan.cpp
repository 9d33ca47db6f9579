#include "join/JoinPlan.h"

#include <algorithm>

#include "join/OutputFormat.h"
#include "join/StitchCrops.h"
#include "platform/surface/Bitmap.h"

namespace jx {

namespace {

// Step numbers of the join where a placement can fail.
struct PlaceSteps {
  int sum;     // adding the size to the running total
  int resize;  // making the canvas that large
};
constexpr PlaceSteps kVerticalSteps{228, 232};
constexpr PlaceSteps kHorizontalSteps{274, 278};

// Raises 6 when a 24-bit canvas of this size would not fit a 32-bit signed byte count.
void CheckCanvasSize(std::int32_t width, std::int32_t height) {
  const std::int64_t row = platform::Bitmap::RowBytes(width, 24);
  if (row < 0 || row > INT32_MAX) Raise(err::kOverflow);
  CheckedMul(static_cast<std::int32_t>(row), height);
}

template <typename F>
bool Try(PlannedItem& item, int step, F&& body) {
  try {
    body();
    return true;
  } catch (const RuntimeError& e) {
    item.reports.push_back({step, e});
    return false;
  }
}

// A part refused for its size says so and names the output, when the plan knows it.
template <typename F>
bool TrySize(PlannedItem& item, int step, const std::string& outputName, F&& body) {
  try {
    body();
    return true;
  } catch (const RuntimeError& e) {
    item.reports.push_back({step, outputName.empty()
                                      ? e
                                      : RuntimeError(e.Number(), e.Source(),
                                                     "Picture too large (" + outputName + ")")});
    return false;
  }
}

// The part of each picture that a stitching run keeps, and what became of each pair: pictures
// without a size are left out, so their neighbours pair up.
void Stitch(const std::vector<ProbedItem>& probes, bool vertical, std::vector<PlannedRect>& kept,
            std::vector<StitchOutcome>& outcomes) {
  std::vector<std::size_t> readable;
  std::vector<PlannedRect> sizes;
  std::vector<StitchPair> pairs;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (!probes[i].info) continue;
    readable.push_back(i);
    sizes.push_back({0, 0, probes[i].info->width, probes[i].info->height});
    pairs.push_back(probes[i].stitchNext);
  }
  const std::vector<PlannedRect> crops = StitchCrops(sizes, pairs, vertical);
  for (std::size_t k = 0; k < readable.size(); ++k) {
    kept[readable[k]] = crops[k];
    if (k + 1 < readable.size()) outcomes[readable[k]] = pairs[k].outcome;
  }
}

}  // namespace

std::int32_t ScaledSide(std::int32_t side, float factor) {
  const std::int32_t scaled =
      RoundHalfEven(static_cast<double>(side) * static_cast<double>(factor));
  return std::max<std::int32_t>(scaled, 1);
}

JoinPlan PlanJoin(const std::vector<ProbedItem>& probes, const LayoutOptions& options) {
  JoinPlan plan;
  plan.items.reserve(probes.size());
  const float factor = static_cast<float>(options.percent) / 100.0f;
  const PlaceSteps steps = options.vertical ? kVerticalSteps : kHorizontalSteps;

  // The canvas being filled: the running total along the layout and the largest size across.
  bool open = false;
  std::int32_t along = 0;
  std::int32_t across = 0;

  std::vector<PlannedRect> kept(probes.size());
  std::vector<StitchOutcome> outcomes(probes.size(), StitchOutcome::kNoOverlap);
  if (options.stitch) Stitch(probes, options.vertical, kept, outcomes);

  for (std::size_t index = 0; index < probes.size(); ++index) {
    const ProbedItem& probe = probes[index];
    PlannedItem& item = plan.items.emplace_back();
    item.path = probe.path;
    item.stitchNext = outcomes[index];
    if (!probe.info) {
      item.reports.push_back(
          {options.reduced ? 204 : 220,
           probe.error.value_or(RuntimeError(err::kInvalidPicture, "Juxtaplex",
                                             StandardDescription(err::kInvalidPicture)))});
      continue;
    }
    const PlannedRect source =
        options.stitch ? kept[index] : PlannedRect{0, 0, probe.info->width, probe.info->height};
    std::int32_t w = source.width;
    std::int32_t h = source.height;
    if (options.reduced) {
      item.scaled = true;
      if (!Try(item, 206, [&] { w = ScaledSide(w, factor); })) continue;
      if (!Try(item, 208, [&] { h = ScaledSide(h, factor); })) continue;
    }
    const std::int32_t along1 = options.vertical ? h : w;
    const std::int32_t across1 = options.vertical ? w : h;
    const std::int32_t limit = options.vertical ? options.verticalLimit : kHorizontalLimit;

    // A picture that would take a canvas holding pictures past the limit starts the next one.
    const bool cut = open && limit > 0 && (static_cast<std::int64_t>(along) + along1 > limit);
    std::int32_t newAlong = 0;
    std::int32_t newAcross = 0;
    const std::int32_t startAlong = (open && !cut) ? along : 0;
    const std::int32_t startAcross = (open && !cut) ? across : 0;
    if (!TrySize(item, steps.sum, options.outputName,
                 [&] { newAlong = CheckedAdd(startAlong, along1); })) {
      continue;
    }
    newAcross = std::max(startAcross, across1);
    if (options.limitCanvasBytes && !TrySize(item, steps.resize, options.outputName, [&] {
          options.vertical ? CheckCanvasSize(newAcross, newAlong)
                           : CheckCanvasSize(newAlong, newAcross);
        })) {
      continue;
    }

    if (!open || cut) plan.canvases.emplace_back();
    open = true;
    along = newAlong;
    across = newAcross;
    item.placed = true;
    item.canvas = static_cast<std::int32_t>(plan.canvases.size() - 1);
    item.width = w;
    item.height = h;
    item.source = source;
    item.x = options.vertical ? 0 : startAlong;
    item.y = options.vertical ? startAlong : 0;
    PlannedCanvas& canvas = plan.canvases.back();
    canvas.width = options.vertical ? across : along;
    canvas.height = options.vertical ? along : across;
  }
  for (const PlannedItem& item : plan.items) {
    if (!item.placed) continue;
    PlannedCanvas& canvas = plan.canvases[static_cast<std::size_t>(item.canvas)];
    if (options.vertical && item.width < canvas.width) {
      canvas.background.push_back({item.width, item.y, canvas.width - item.width, item.height});
    } else if (!options.vertical && item.height < canvas.height) {
      canvas.background.push_back({item.x, item.height, item.width, canvas.height - item.height});
    }
  }
  return plan;
}

}  // namespace jx
