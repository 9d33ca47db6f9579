#pragma once
// The join as it was made before bands: every picture decoded whole, drawn on one canvas of the
// part's size, and the canvas written at once. The band drawing must give the same files.
#include <memory>
#include <string>
#include <vector>

#include "BitmapSaver.h"
#include "JoinFakes.h"
#include "WriteCanvasFile.h"
#include "imaging/cDIBSection.h"
#include "join/output/OutputFormat.h"
#include "join/plan/JoinPlan.h"
#include "join/plan/PathNames.h"
#include "join/plan/RunPlan.h"
#include "platform/core/StepRunner.h"
#include "platform/picture/Picture.h"
#include "platform/resample/Resample.h"
#include "platform/surface/BlockCopy.h"

namespace jx::test {

// Nothing is clipped, so the rectangle must lie inside the canvas. Pixels are three bytes in the
// order blue, green, red: a block at x = 30 starts at byte 90 of its row.
inline void PaintBackground(cDIBSection& canvas, const PlannedRect& r) {
  const auto& c = platform::kBackgroundColour;
  for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
    std::uint8_t* row = canvas.Dib()->TopRow(y) + 3 * static_cast<std::size_t>(r.x);
    for (std::int32_t x = 0; x < r.width; ++x) {
      row[3 * x] = c.blue, row[3 * x + 1] = c.green, row[3 * x + 2] = c.red;
    }
  }
}

// Writes the parts of a join of `files` into `output` (whose name gives the kind) the old way;
// returns the files written.
inline std::vector<std::string> WholeCanvasJoin(const std::vector<std::string>& files,
                                                const std::string& output, bool vertical,
                                                bool reduced, int percent) {
  FakeHost host;
  StepRunner steps(host.Reports(), "reference");
  const std::string extension = ExtensionOf(FileNameOf(output));
  const OutputKind kind = OutputKindOf(extension);
  std::vector<ProbedItem> probes;
  std::vector<int> depths;
  for (const auto& f : files) {
    ProbedItem p;
    p.path = f;
    p.info = platform::ProbePicture(f);
    depths.push_back(p.info->bitsPerPixel);
    probes.push_back(p);
  }
  LayoutOptions options;
  options.vertical = vertical;
  options.reduced = reduced;
  options.percent = percent;
  options.verticalLimit = vertical ? VerticalLimitOf(kind) : 0;
  const OutputColourDepth depth = ChooseOutputDepth(depths);
  const JoinPlan plan = PlanJoin(probes, options);
  // Below 24 bits the run's own colours where they fit, as the run plans them.
  RunPlan run;
  run.probes = probes;
  run.plan = plan;
  run.format.kind = kind;
  run.format.depth = depth;
  const std::vector<platform::RgbQuad> colours = InputColourTable(run, kDefaultBackground);
  std::vector<std::string> written;
  const std::string base = output.substr(0, output.size() - extension.size() - 1);
  for (std::size_t p = 0; p < plan.canvases.size(); ++p) {
    const PlannedCanvas& size = plan.canvases[p];
    cDIBSection canvas;
    canvas.Create(size.width, size.height);
    for (const PlannedRect& block : size.background) PaintBackground(canvas, block);
    for (const PlannedItem& item : plan.items) {
      if (!item.placed || item.canvas != static_cast<std::int32_t>(p)) continue;
      auto picture = platform::LoadPicture(item.path);
      if (item.scaled) picture = platform::ResamplePicture(*picture, item.width, item.height);
      platform::CopyPixels(*canvas.Dib(), item.x, item.y, item.width, item.height, *picture, 0, 0);
    }
    const std::string target =
        plan.canvases.size() == 1 ? output : base + "-" + std::to_string(p + 1) + "." + extension;
    test::BitmapSaver saver;
    saver.SetOwnColours(colours);
    bool stopped = false;
    if (WriteCanvasFile(host, steps, kSingleOutputSteps, canvas, saver, target, depth, kind,
                        stopped)) {
      written.push_back(target);
    }
  }
  return written;
}

}  // namespace jx::test
