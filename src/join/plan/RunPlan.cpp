#include "join/plan/RunPlan.h"

#include <algorithm>

#include "colour/cDIBSectionSave.h"
#include "colour/cPalette.h"
#include "join/output/OutputFormat.h"
#include "join/plan/PathNames.h"
#include "join/plan/PlanMap.h"
#include "join/plan/SlicedRun.h"
#include "platform/surface/Bitmap.h"

namespace jx {

std::string OutputName::Part(std::size_t n) const {
  return base + "-" + std::to_string(n) + (hasDot ? "." + extension : std::string());
}

std::string OutputName::Piece(std::size_t n, std::size_t count) const {
  std::string number = std::to_string(n);
  number.insert(
      0, std::to_string(count).size() - std::min(number.size(), std::to_string(count).size()), '0');
  return base + "-" + number + (hasDot ? "." + extension : std::string());
}

OutputName SplitOutputName(const std::string& outputFile) {
  OutputName name;
  const std::string file = FileNameOf(outputFile);
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) {
    name.base = outputFile;
    return name;
  }
  name.hasDot = true;
  name.extension = file.substr(dot + 1);
  name.base = outputFile.substr(0, outputFile.size() - file.size() + dot);
  return name;
}

ProbedItem ProbeItem(const std::string& path, const ProbeFunction& probe) {
  ProbedItem item;
  item.path = path;
  try {
    const platform::PictureInfo info = probe(path);
    if (info.width <= 0 || info.height <= 0) {
      RaiseForFile(err::kInvalidPicture, FileNameOf(path));
    }
    item.info = info;
  } catch (...) {
    item.error = AsRuntimeError(std::current_exception());
  }
  return item;
}

int StoredBitsPerPixel(const PartFormat& format) {
  const OutputFormatFacts& facts = FactsOf(format.kind);
  const auto at = static_cast<std::size_t>(format.depth);
  return format.alpha ? facts.storedBitsWithAlpha.at(at) : facts.storedBits.at(at);
}

namespace {

// Reads the readable pictures for their overlaps and records how each joins the next; a
// picture that cannot be read then is left out as one whose header could not be read. False
// when asked to stop.
bool AnalyseOverlaps(std::vector<ProbedItem>& probes, bool vertical, int threads,
                     const StitchReading& stitching) {
  if (!stitching.open) Raise(err::kInvalidCall);
  std::vector<std::size_t> readable;
  std::vector<OpenRowsFunction> openers;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (!probes[i].info) continue;
    readable.push_back(i);
    openers.push_back([&open = stitching.open, path = probes[i].path] { return open(path); });
  }
  bool stopped = false;
  StitchWork work;
  work.threads = StitchThreads(threads);
  const StitchAnalysis analysis = AnalyseStitching(
      openers, vertical, kStitchHoldLimit,
      [&] { return !(stopped = stitching.goOn && !stitching.goOn()); }, work);
  if (stopped) return false;
  for (std::size_t k = 0; k < readable.size(); ++k) {
    ProbedItem& probe = probes[readable[k]];
    if (k < analysis.pairs.size()) probe.stitchNext = analysis.pairs[k];
    if (analysis.errors[k]) {
      probe.info.reset();
      probe.error = analysis.errors[k];
      if (stitching.failed) stitching.failed(*probe.error);
    }
  }
  return true;
}

// The refusal of the first planned file larger than its format holds (see RunPlan::refusal).
// A part passes a limit along the layout only when one picture does by itself (with the
// margins), and across it only by its largest picture, so that picture is named; a grid row
// too long for the format names the part.
std::string SizeRefusal(const RunPlan& run, std::int32_t margin) {
  const OutputFormatFacts& facts = FactsOf(run.format.kind);
  const auto past = [](std::int64_t side, std::int32_t largest) {
    return largest > 0 && side > largest;
  };
  for (std::size_t p = 0; p < run.files.size(); ++p) {
    const PlannedFile& file = run.files[p];
    const bool wide = past(file.width, facts.largestWidth);
    if (!wide && !past(file.height, facts.largestHeight)) continue;
    const std::int32_t largest = wide ? facts.largestWidth : facts.largestHeight;
    const std::string limit = std::to_string(largest) + " pixels " +
                              (facts.largestWidth == facts.largestHeight ? "a side"
                               : wide                                    ? "wide"
                                                                         : "tall");
    const std::string holds = std::string(", but a ") + facts.name + " holds at most " + limit;
    for (const PlannedItem& item : run.plan.items) {
      if (!item.placed || item.canvas != static_cast<std::int32_t>(p)) continue;
      const std::int64_t side = (wide ? item.width : item.height) + 2 * std::int64_t{margin};
      if (!past(side, largest)) continue;
      return FileNameOf(item.path) + " is " + std::to_string(item.width) + " by " +
             std::to_string(item.height) + " pixels" +
             (margin > 0 ? " (with the margins, " + std::to_string(side) + ")" : std::string()) +
             holds;
    }
    return FileNameOf(file.name) + " would be " + std::to_string(file.width) + " by " +
           std::to_string(file.height) + " pixels" + holds;
  }
  return {};
}

}  // namespace

void ForEachNotStitched(
    const JoinPlan& plan,
    const std::function<void(const PlannedItem& first, const PlannedItem& second)>& each) {
  const PlannedItem* previous = nullptr;
  for (const PlannedItem& item : plan.items) {
    if (!item.placed) continue;
    if (previous && previous->stitchNext != StitchOutcome::kStitched) each(*previous, item);
    previous = &item;
  }
}

std::vector<platform::RgbQuad> InputColourTable(const RunPlan& run, Rgba background) {
  const PartFormat& format = run.format;
  if (format.depth == Depth24Bit) return {};
  std::vector<platform::RgbQuad> colours;
  auto add = [&](platform::RgbQuad c) {
    c.reserved = 0;
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  };
  bool shows = std::any_of(run.plan.canvases.begin(), run.plan.canvases.end(),
                           [](const PlannedCanvas& c) { return !c.background.empty(); });
  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    if (!run.plan.items[i].placed) continue;
    if (i >= run.probes.size() || !run.probes[i].info || !run.probes[i].info->palette) return {};
    if (i < run.colour.items.size() &&
        (run.colour.items[i].rows != nullptr || run.colour.items[i].inks != nullptr)) {
      return {};
    }
    const platform::PaletteColours& palette = *run.probes[i].info->palette;
    for (const platform::RgbQuad& c : palette.colours) add(c);
    shows = shows || palette.showsBackground;
  }
  if (shows) add(platform::RgbQuad{background.blue, background.green, background.red, 0});
  std::unique_ptr<cPalette> none;
  const std::vector<platform::RgbQuad> own = ColourTableFor(format.depth, none);
  const bool allOwn = std::all_of(colours.begin(), colours.end(), [&](const platform::RgbQuad& c) {
    return std::find(own.begin(), own.end(), c) != own.end();
  });
  std::size_t room = std::size_t{1} << BitsOf(format.depth);
  // A full table has no entry left for the transparent pixels.
  if (format.alpha && FactsOf(format.kind).alpha == AlphaStore::kTransparentEntry && room == 256) {
    --room;
  }
  if (colours.empty() || allOwn || colours.size() > room) return {};
  return colours;
}

void ReportColourProblems(const RunPlan& run, JoinEvents& events) {
  for (std::size_t i = 0; i < run.colour.items.size() && i < run.probes.size(); ++i) {
    if (!run.colour.items[i].problem.empty()) {
      events.ColourProfileIgnored(run.probes[i].path, run.colour.items[i].problem);
    }
  }
}

OutputKind OutputKindOf(const JoinRequest& request) {
  return OutputKindOf(request.format.empty() ? SplitOutputName(request.outputFile).extension
                                             : request.format);
}

RunPlan PlanRun(std::vector<ProbedItem> probes, const JoinRequest& settings,
                const StitchReading& stitching) {
  RunPlan run;
  run.probes = std::move(probes);
  const OutputName name = SplitOutputName(settings.outputFile);
  const OutputKind kind = OutputKindOf(settings);

  LayoutOptions& options = run.options;
  options.vertical = settings.vertical;
  options.verticalLimit = VerticalLimitOf(kind);
  options.reduced = settings.reduced;
  if (settings.reduced) options.percent = settings.percent;

  // The deepest readable input decides the output's depth.
  std::vector<int> depths;
  for (const ProbedItem& probe : run.probes) {
    if (probe.info) depths.push_back(probe.info->bitsPerPixel);
  }
  // Stitching reads every picture before the plan (the depths stay those of the headers).
  if (settings.choices.stitch &&
      !AnalyseOverlaps(run.probes, settings.vertical, settings.threads, stitching)) {
    run.stopped = true;
    return run;
  }
  PartFormat& format = run.format;
  format.kind = kind;
  format.depth = ChooseOutputDepth(depths);
  format.quality = settings.quality;
  format.lossless = settings.lossless;
  // A background that is not opaque, into an output that holds alpha: 32-bit rows, and each
  // picture keeps its own transparency (at full colour, or at the run's depth where the format
  // keeps alpha beside its colours). Other outputs take the colour opaque.
  format.alpha = settings.choices.Transparent() && HoldsAlpha(kind);
  if (format.alpha && FactsOf(kind).alpha == AlphaStore::kFullColour) format.depth = Depth24Bit;
  // A bitmap's size is written in 32 bits; a held part is all in memory.
  options.limitCanvasBytes = kind == OutputKind::kBitmap || HoldsWholePart(format);
  options.outputName = FileNameOf(settings.outputFile);
  // A strip to slice is planned whole: the pieces keep within the limits instead.
  const bool slicing = settings.choices.slice > 0;
  if (slicing) options = StripOptions(options);
  run.plan =
      PlanJoin(run.probes, options,
               slicing ? StripChoices(settings.choices, settings.vertical) : settings.choices);

  std::vector<const platform::ColourTag*> tags;
  for (const ProbedItem& probe : run.probes) {
    tags.push_back(probe.info ? &probe.info->colour : nullptr);
  }
  run.colour = PlanColours(tags, settings.choices.colourSpace, FactsOf(kind).largestProfile);
  if (run.colour.embedded) format.iccProfile = run.colour.output->Bytes();
  format.table = InputColourTable(run, settings.choices.background);

  const std::size_t parts = run.plan.canvases.size();
  for (std::size_t p = 0; p < parts; ++p) {
    PlannedFile& file = run.files.emplace_back();
    file.name = parts == 1 ? settings.outputFile : name.Part(p + 1);
    file.width = run.plan.canvases[p].width;
    file.height = run.plan.canvases[p].height;
    file.bitsPerPixel = StoredBitsPerPixel(format);
  }
  for (std::size_t p = 0; p < parts; ++p) run.files[p].canvas = static_cast<std::int32_t>(p);
  for (const PlannedItem& item : run.plan.items) {
    if (item.placed) ++run.files[static_cast<std::size_t>(item.canvas)].pictures;
  }
  if (slicing) {
    SliceRun(run, settings, stitching);
    if (run.stopped) return run;
  }
  run.refusal =
      run.plan.refusal.empty() ? SizeRefusal(run, settings.choices.margin) : run.plan.refusal;
  // A chosen size is every part's: one past the bytes a whole canvas holds cannot be made.
  const PixelSize size = settings.choices.size;
  if (run.refusal.empty() && size.Set() && options.limitCanvasBytes &&
      platform::Bitmap::RowBytes(size.width, 24) * size.height > INT32_MAX) {
    run.refusal = "a part of " + std::to_string(size.width) + " by " + std::to_string(size.height) +
                  " pixels is more than a " + FactsOf(kind).name + " file can hold";
  }
  if (run.refusal.empty() && !settings.mapFile.empty()) {
    run.refusal = MapRefusal(run, MapFormatOf(settings.mapFile, settings.choices.mapFormat));
  }
  return run;
}

RunPlan PlanRun(const JoinRequest& request, const ProbeFunction& probe,
                const StitchReading& stitching) {
  std::vector<ProbedItem> probes;
  probes.reserve(request.inputs.size());
  for (const std::string& path : request.inputs) probes.push_back(ProbeItem(path, probe));
  return PlanRun(std::move(probes), request, stitching);
}

}  // namespace jx
