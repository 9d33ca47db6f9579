#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "join/output/PartWriter.h"
#include "join/plan/ColourPlan.h"
#include "join/plan/JoinPlan.h"
#include "join/plan/JoinRequest.h"
#include "join/plan/LayoutChoices.h"
#include "join/plan/Slicing.h"
#include "join/stitching/StitchAnalysis.h"

namespace jx {

class PictureSource;

// The output name cut at the last "." of its file name: base and extension.
struct OutputName {
  std::string base;
  std::string extension;
  bool hasDot = false;

  // The name of part n (from 1): <base>-n.<extension>.
  std::string Part(std::size_t n) const;
  // The name of piece n of `count` (from 1), numbered to the width of the count so that the
  // names sort: <base>-01.<extension> ... <base>-40.<extension>.
  std::string Piece(std::size_t n, std::size_t count) const;
};
OutputName SplitOutputName(const std::string& outputFile);

// One file the run writes.
struct PlannedFile {
  std::string name;  // the output name, or a numbered part's
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bitsPerPixel = 24;  // as the file stores its pixels
  int pictures = 0;       // placed in it
  // The canvas it shows, from line `from` along the layout (a piece of a sliced strip; else the
  // whole canvas from 0).
  std::int32_t canvas = 0;
  std::int32_t from = 0;
};

// Where a sliced strip was cut: before file `file` (of RunPlan::files), at a line of the strip,
// which falls on a row (column) of the picture `item` (none: on background).
struct PlannedCut {
  std::size_t file = 0;
  SliceCut cut;
  std::optional<std::size_t> item;  // into the plan's items
  std::int32_t itemLine = 0;        // counted from the picture's top (left) as placed
};

// Everything a run decides before it draws: the headers read, the format of the output, the
// places of the pictures and the files. The run, the dry run and the preview read this one
// value, so they cannot disagree.
struct RunPlan {
  std::vector<ProbedItem> probes;
  LayoutOptions options;
  PartFormat format;
  JoinPlan plan;
  std::vector<PlannedFile> files;
  ColourPlan colour;  // what the pictures' colours mean, and the output's
  // Why the run is refused before anything is decoded, or "": a file larger than its format
  // holds, named by the picture too large by itself ("tall.png is 800 by 70000 pixels, but a
  // JPEG holds at most 65500 pixels a side").
  std::string refusal;
  bool stopped = false;          // the stitching analysis was asked to stop: no plan was made
  std::vector<PlannedCut> cuts;  // a sliced strip's cuts, in order
};

// What a stitching run needs beyond the headers: the pictures' rows, and a say in going on.
struct StitchReading {
  // Opens a picture for reading by rows; raises like PictureSource::Open. Called from
  // several threads at once: the analysis reads pictures side by side.
  std::function<std::unique_ptr<platform::PictureRows>(const std::string& path)> open;
  // Asked before each picture; false ends the analysis, and the plan with it.
  std::function<bool()> goOn;
  // Told of each picture the analysis could not read, in list order; it is left out as one
  // whose header could not be read.
  std::function<void(const RuntimeError&)> failed;  // A sliced run draws its strip once through
                                                    // these to find where nothing is drawn; without
  // them every cut is made at the length asked for.
  PictureSource* pictures = nullptr;
};

// Reads one header, as a run does: what `probe` gives, or the error it raised; a picture
// without pixels is refused like an unreadable one.
using ProbeFunction = std::function<platform::PictureInfo(const std::string& path)>;
ProbedItem ProbeItem(const std::string& path, const ProbeFunction& probe);

// The plan of `request` from the headers of its inputs already read, in order. When the choices
// stitch, every readable picture is read through `stitching` first (its `open` is then needed).
RunPlan PlanRun(std::vector<ProbedItem> probes, const JoinRequest& request,
                const StitchReading& stitching = {});

// The same, reading the headers of the request's inputs with `probe`.
RunPlan PlanRun(const JoinRequest& request, const ProbeFunction& probe,
                const StitchReading& stitching = {});

// In a stitching run, each pair of neighbouring placed pictures that is joined as it is.
void ForEachNotStitched(
    const JoinPlan& plan,
    const std::function<void(const PlannedItem& first, const PlannedItem& second)>& each);

// Tells `events` of each picture whose colour tag cannot be used, in list order.
void ReportColourProblems(const RunPlan& run, JoinEvents& events);

// Below 24 bits, the colours a run's pixels are matched to (PartFormat::table): when some colour
// the placed pictures (and the background, where it shows) can have is missing from the
// depth's own table but they all fit a table of its size, exactly those colours, in list order;
// otherwise empty, for the depth's own table. Only palette pictures whose numbers pass
// unconverted say what colours they can have. Reads the probes, the plan, the colour plan and
// the format's kind, depth and alpha.
std::vector<platform::RgbQuad> InputColourTable(const RunPlan& run, Rgba background);

// The bits per pixel a part of this format is stored with.
int StoredBitsPerPixel(const PartFormat& format);

}  // namespace jx
