/*
 * Plans a run through the same request and planning types as a real one, then prints the plan as
 * text or JSON. DryRun first goes through the refusals that need no reading, then probes the
 * inputs in list order, lets PlanRun decide the layout, passes on what went wrong, and prints
 * last. Failures pass through CliEvents, whose report count decides the exit status.
 */
#include "cli/DryRun.h"

#include <initializer_list>
#include <utility>

#include "join/drawing/PictureSource.h"
#include "join/host/JoinImages.h"
#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "join/plan/PlanMap.h"
#include "platform/core/StepRunner.h"

namespace jx::cli {

namespace {

// "row 5005: page.png row 120, band 4980-5030 #FFFFFF" or "row 5005: page.png row 120,
// forced"; along a horizontal strip, columns.
std::string CutText(const RunPlan& run, const PlannedCut& cut) {
  // Cuts run across the strip: rows in a vertical one, columns in a horizontal one.
  const std::string line = run.options.vertical ? "row " : "column ";
  std::string text = line + std::to_string(cut.cut.line) + ": ";
  // A cut that falls on no picture has no item, and is shown as background.
  text += cut.item ? Printable(FileNameOf(run.plan.items[*cut.item].path)) + " " + line +
                         std::to_string(cut.itemLine)
                   : std::string("background");
  if (!cut.cut.band) return text + ", forced";
  return text + ", band " + std::to_string(cut.cut.band->start) + "-" +
         std::to_string(cut.cut.band->end - 1) + " " +
         BandColourName(cut.cut.band->colour, run.format.alpha);
}

}  // namespace

std::string DryRunLines(const RunPlan& run) {
  std::string out;
  const bool sliced = !run.cuts.empty();
  // Moves forward only, alongside the files, which relies on the cuts being ordered by file. A cut
  // is printed above the file that starts at it.
  std::size_t nextCut = 0;
  for (std::size_t f = 0; f < run.files.size(); ++f) {
    const PlannedFile& file = run.files[f];
    for (; sliced && nextCut < run.cuts.size() && run.cuts[nextCut].file == f; ++nextCut) {
      out += "cut at " + CutText(run, run.cuts[nextCut]) + "\n";
    }
    out += Printable(file.name) + " " + std::to_string(file.width) + "x" +
           std::to_string(file.height) + " " + std::to_string(file.bitsPerPixel) + " " +
           std::to_string(file.pictures);
    if (sliced) {
      const std::int32_t length = run.options.vertical ? file.height : file.width;
      // Both ends are inclusive: a file from row 5005 with a height of 5000 covers rows
      // 5005-10004.
      out += (run.options.vertical ? " rows " : " columns ") + std::to_string(file.from) + "-" +
             std::to_string(file.from + length - 1);
    }
    out += "\n";
  }
  return out;
}

int DryRun(const CliOptions& options, CliEvents& events, std::FILE* out) {
  // The refusals of a run, before anything is read.
  if (options.files.empty()) {
    events.Message(kNoFilesMessage);
    return kExitRefused;
  }
  if (const std::string refusal = OutputFolderRefusal(options); !refusal.empty()) {
    events.Message(refusal);
    return kExitRefused;
  }
  const JoinRequest request = RequestFromOptions(options);

  // Reports as the run makes them: each unreadable header when it is read, then each item's
  // failures of placing, in list order.
  FilePictureSource source;
  // This and the stitch reader below hold the source by reference, so it has to live until PlanRun
  // has returned.
  const ProbeFunction probe = [&source](const std::string& path) { return source.Probe(path); };
  std::vector<ProbedItem> probes;
  for (std::size_t i = 0; i < request.inputs.size(); ++i) {
    probes.push_back(ProbeItem(request.inputs[i], probe));
    if (probes.back().error) events.Failed({Stage::kProbe, i, 0, 0, *probes.back().error});
  }
  StitchReading stitching;
  stitching.open = [&source](const std::string& path) { return source.Open(path); };
  stitching.pictures = &source;
  stitching.failed = [&](const RuntimeError& error) {
    // No item index is given, because the callback receives only the error.
    events.Failed({Stage::kProbe, std::nullopt, 0, 0, error});
  };
  // The probes are moved into the plan, so from here on the items are read from the run.
  const RunPlan run = PlanRun(std::move(probes), request, stitching);
  // A refusal found while planning outranks reports already made: the status is refused and no
  // plan is printed.
  if (!run.refusal.empty()) {
    events.Message("juxtaplex-join: " + run.refusal);
    return kExitRefused;
  }
  if (request.choices.stitch) {
    ForEachNotStitched(run.plan, [&](const PlannedItem& first, const PlannedItem& second) {
      events.NotStitched(first.path, second.path,
                         StitchOutcomeText(first.stitchNext, request.vertical));
    });
  }
  ReportColourProblems(run, events);
  for (const PlannedCut& cut : run.cuts) {
    // A cut that found a blank band needs no notice; only forced ones are told.
    if (cut.cut.band) continue;
    if (run.options.vertical) {
      events.CutForced(run.files[cut.file].name, cut.cut.line);
    } else {
      events.ColumnCutForced(run.files[cut.file].name, cut.cut.line);
    }
  }
  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    for (const DeferredReport& report : run.plan.items[i].reports) {
      // Telling it twice would also count it twice.
      if (report.toldWithHeader) continue;  // reported when its header was read
      events.Failed({report.stage, i, 0, run.files.size(), report.error});
    }
  }

  const std::string text =
      options.dryRun == CliOptions::DryRun::kJson ? PlanJson(run) : DryRunLines(run);
  std::fputs(text.c_str(), out);
  std::fflush(out);
  // One report is enough for the failed status, though the plan is still printed. Notices about
  // stitching and forced cuts do not count.
  return events.ReportCount() > 0 ? kExitStepFailed : kExitOk;
}

}  // namespace jx::cli
