#include "join/JoinImages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "join/BandPipeline.h"
#include "join/JoinPlan.h"
#include "join/OutputFormat.h"
#include "join/PartDrawing.h"
#include "join/PartWriter.h"
#include "join/PathNames.h"
#include "join/PictureSource.h"
#include "join/StitchAnalysis.h"
#include "join/WriteCanvasFile.h"
#include "platform/core/StepRunner.h"

namespace jx {

namespace {

// The output name cut at the last "." of its file name: base and extension.
struct OutputName {
  std::string base;
  std::string extension;
  bool hasDot = false;

  std::string Part(std::size_t n) const {
    return base + "-" + std::to_string(n) + (hasDot ? "." + extension : std::string());
  }
};

OutputName SplitOutputName(const std::string& sOutputFile) {
  OutputName name;
  const std::string file = FileNameOf(sOutputFile);
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) {
    name.base = sOutputFile;
    return name;
  }
  name.hasDot = true;
  name.extension = file.substr(dot + 1);
  name.base = sOutputFile.substr(0, sOutputFile.size() - file.size() + dot);
  return name;
}

// Bands in flight per part: one being drawn, one being written, one waiting between them.
constexpr int kBandsInFlight = 3;

// Takes the bands of a part whose file could not be begun, so the drawing (and the reports of
// its pictures) still runs to the end of the part.
class DiscardingWriter final : public PartWriter {
 public:
  void Write(const Band&) override {}
  void Finish() override {}
  void Commit() override {}
};

}  // namespace

JoinResult JoinImages(JoinHost& host, const std::string& sOutputFile, bool bVertical) {
  FilePictureSource source;
  return JoinImages(host, source, sOutputFile, bVertical);
}

JoinResult JoinImages(JoinHost& host, PictureSource& source, const std::string& sOutputFile,
                      bool bVertical) {
  JoinResult result;
  StepRunner steps(host.Reports(), kJoinLocation);
  auto finish = [&] {
    result.failures = steps.Failures();
    return result;
  };
  auto stopHere = [&] {
    host.DoEvents();
    if (host.StopRequested()) result.stopped = true;
    return result.stopped;
  };

  // Preparation: the name is cut into base and extension. The old output stays until the run
  // ends: it is replaced only by a complete successor, so a stop or a failure never loses it; a
  // run that ends in parts (or writes nothing) removes it then, unless the list holds it.
  if (stopHere()) return finish();
  bool removeOldOutput = true;
  OutputName name;
  steps.Step(104, [&] { name = SplitOutputName(sOutputFile); });
  const OutputKind kind = OutputKindOf(name.extension);

  // The size option and the slider are read once, so one output never mixes sizes.
  LayoutOptions options;
  LayoutChoices choices;
  options.vertical = bVertical;
  options.verticalLimit = VerticalLimitOf(kind);
  steps.Step(196, [&] {
    options.reduced = host.ReducedSize();
    choices = host.Layout();
  });
  if (options.reduced) steps.Step(194, [&] { options.percent = host.SliderValue(); });

  // Every header read once: sizes for the plan, depths for the output.
  std::int32_t count = 0;
  steps.Step(182, [&] { count = std::max<std::int32_t>(host.ItemCount(), 0); });
  std::vector<ProbedItem> probes(static_cast<std::size_t>(count));
  std::vector<int> depths;
  for (std::int32_t i = 0; i < count; ++i) {
    if (stopHere()) return finish();
    ProbedItem& probe = probes[static_cast<std::size_t>(i)];
    try {
      probe.path = host.ItemText(i + 1);
      if (SameFile(probe.path, sOutputFile)) removeOldOutput = false;
      const platform::PictureInfo info = source.Probe(probe.path);
      if (info.width <= 0 || info.height <= 0) {
        RaiseForFile(err::kInvalidPicture, FileNameOf(probe.path));
      }
      probe.info = info;
      depths.push_back(info.bitsPerPixel);
    } catch (...) {
      probe.error = AsRuntimeError(std::current_exception());
      steps.ReportAt(138, *probe.error);
    }
  }

  // Stitching reads every picture before the plan, and a picture that cannot be read then is
  // left out as one whose header could not be read.
  if (choices.stitch) {
    std::vector<std::size_t> readable;
    std::vector<OpenRowsFunction> openers;
    for (std::size_t i = 0; i < probes.size(); ++i) {
      if (!probes[i].info) continue;
      readable.push_back(i);
      openers.push_back([&source, path = probes[i].path] { return source.OpenRows(path, false); });
    }
    bool stopped = false;
    const StitchAnalysis analysis = AnalyseStitching(openers, bVertical, kStitchHoldLimit,
                                                     [&] { return !(stopped = stopHere()); });
    if (stopped) return finish();
    for (std::size_t k = 0; k < readable.size(); ++k) {
      ProbedItem& probe = probes[readable[k]];
      if (k < analysis.pairs.size()) probe.stitchNext = analysis.pairs[k];
      if (analysis.errors[k]) {
        probe.info.reset();
        probe.error = analysis.errors[k];
        steps.ReportAt(138, *probe.error);
      }
    }
  }

  PartFormat format;
  format.kind = kind;
  format.depth = ChooseOutputDepth(depths);
  format.quality = host.OutputQuality();
  format.lossless = host.LosslessOutput();
  // A background that is not opaque, into an output that holds alpha: 32-bit rows, and each
  // picture keeps its own transparency (a PNG at 32 bits; GIF and WebP at the run's depth).
  // Other outputs take the colour opaque.
  format.alpha = choices.Transparent() && HoldsAlpha(kind);
  if (format.alpha && kind == OutputKind::kPng) format.depth = Depth24Bit;
  options.limitCanvasBytes = kind == OutputKind::kBitmap || HoldsWholePart(format);
  options.outputName = FileNameOf(sOutputFile);
  const JoinPlan plan = PlanJoin(probes, options, choices);
  const platform::RgbQuad background{choices.background.blue, choices.background.green,
                                     choices.background.red,
                                     format.alpha ? choices.background.alpha : std::uint8_t{0}};
  if (choices.stitch) {
    const PlannedItem* previous = nullptr;
    for (const PlannedItem& item : plan.items) {
      if (!item.placed) continue;
      if (previous && previous->stitchNext != StitchOutcome::kStitched) {
        steps.Step(199, [&] {
          host.NotStitched(previous->path, item.path,
                           StitchOutcomeText(previous->stitchNext, bVertical));
        });
      }
      previous = &item;
    }
  }

  // Each part's items in list order; an item left out of every part goes with the part of the
  // next placed item (or the last part), so its reports keep their place in the run.
  const std::size_t parts = plan.canvases.size();
  std::vector<std::vector<std::size_t>> partItems(std::max<std::size_t>(parts, 1));
  {
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      waiting.push_back(i);
      if (plan.items[i].placed) {
        auto& list = partItems[static_cast<std::size_t>(plan.items[i].canvas)];
        list.insert(list.end(), waiting.begin(), waiting.end());
        waiting.clear();
      }
    }
    auto& last = partItems.back();
    last.insert(last.end(), waiting.begin(), waiting.end());
  }

  PartEvents events;
  events.starting = [&](std::size_t index) {
    const PlannedItem& item = plan.items[index];
    steps.Step(188, [&] {
      const std::int32_t now = std::max<std::int32_t>(host.ItemCount(), 1);
      host.SetProgress(static_cast<double>(index + 1) / now * 100.0,
                       "Processing: " + FileNameOf(item.path));
      host.SetBusyPointer(true);
    });
    if (stopHere()) return false;
    for (const DeferredReport& report : item.reports) steps.ReportAt(report.step, report.error);
    return true;
  };
  events.betweenBands = [&] { return !stopHere(); };
  events.failed = [&](int step, const RuntimeError& error) { steps.ReportAt(step, error); };

  if (parts == 0) {
    for (const std::size_t index : partItems.front()) {
      if (!events.starting(index)) break;
    }
  }

  for (std::size_t p = 0; p < parts && !result.stopped; ++p) {
    const PlannedCanvas& canvas = plan.canvases[p];
    const bool single = parts == 1;
    const std::string target = single ? sOutputFile : name.Part(p + 1);
    const WriteSteps& numbers =
        single ? kSingleOutputSteps : (p + 1 < parts ? kSplitPartSteps : kLastPartSteps);
    auto report = [&](const PartWriteFailure& f) {
      steps.ReportAt(f.stage == WriteStage::kSave ? numbers.save : numbers.encode, f.error);
    };

    std::optional<PartWriteFailure> failure;
    std::unique_ptr<PartWriter> writer;
    try {
      writer = MakePartWriter(format, canvas.width, canvas.height, target);
    } catch (const PartWriteFailure& f) {
      failure = f;
      writer = std::make_unique<DiscardingWriter>();
    }
    const std::int32_t bandRows = BandRowsFor(canvas.width, canvas.height);
    {
      BandPipeline pipeline(*writer, canvas.width, bandRows, kBandsInFlight, format.alpha ? 4 : 3);
      const bool drawn = DrawPart(plan, static_cast<std::int32_t>(p), partItems[p], source,
                                  background, pipeline, bandRows, events, format.alpha);
      // The last chance to stop before the file is put in place.
      if (!drawn || stopHere()) {
        result.stopped = true;
        break;  // the pipeline and writer go, and the staged file with them
      }
      if (auto f = pipeline.Finish(); f && !failure) failure = f;
    }
    if (!failure) {
      try {
        writer->Commit();
      } catch (const PartWriteFailure& f) {
        failure = f;
      }
    }
    if (failure) {
      report(*failure);
      continue;
    }
    result.filesWritten.push_back(target);
    host.FileWritten(target);
  }
  const bool replaced = parts == 1 && result.filesWritten.size() == 1;
  if (removeOldOutput && !replaced && !result.stopped) {
    steps.Step(102, [&] { DeleteQuietly(sOutputFile); });
  }
  return finish();
}

}  // namespace jx
