#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/JoinEvents.h"
#include "join/plan/LayoutChoices.h"
#include "join/stitching/StitchAnalysis.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx {

// What the header probe of one list item gave: its size and depth, or the error it raised.
struct ProbedItem {
  std::string path;
  std::optional<platform::PictureInfo> info;
  std::optional<RuntimeError> error;
  // A stitching run: how this picture joins the next one that has a size.
  StitchPair stitchNext;
};

// A failure found while planning, reported when the run reaches the item.
struct DeferredReport {
  Stage stage = Stage::kLoad;
  RuntimeError error;
  // The failure of the item's header, which the run reported when it read it: the plan keeps
  // it as the item's reason, and the run does not report it a second time.
  bool toldWithHeader = false;
};

// Where one list item goes. Items that cannot be placed are skipped and leave nothing.
struct PlannedRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PlannedRect&) const = default;
};

struct PlannedItem {
  std::string path;
  std::vector<DeferredReport> reports;
  bool placed = false;
  bool scaled = false;       // drawn stretched to width x height (reduced size)
  std::int32_t canvas = -1;  // index into JoinPlan::canvases
  std::int32_t x = 0;        // top-left corner on the canvas
  std::int32_t y = 0;
  std::int32_t width = 0;  // size on the canvas
  std::int32_t height = 0;
  // The part of the upright picture that is drawn, in its own pixels: the whole picture unless
  // the layout crops it.
  PlannedRect source;
  // The upright picture's whole size as its header gave it: a file that reads at another size
  // when drawn was changed during the run.
  std::int32_t pictureWidth = 0;
  std::int32_t pictureHeight = 0;
  // A stitching run: what became of the pair this picture forms with the next one placed.
  StitchOutcome stitchNext = StitchOutcome::kNoOverlap;
};

struct PlannedCanvas {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The blocks no picture covers, which show the background colour: beside pictures narrower
  // or shorter than their row (column), gaps, margins, the end of a short grid row.
  std::vector<PlannedRect> background;
};

struct LayoutOptions {
  bool vertical = false;
  bool reduced = false;
  std::int32_t percent = 100;
  // The longest side the output format holds, 0 for no limit. A canvas growing rightwards also
  // stays below 16384 pixels unless the choices set a size (see PartLimit).
  std::int32_t verticalLimit = 0;
  // The output holds a whole canvas in 32-bit sizes (a bitmap file, or a part kept whole before
  // it is written): a part whose 24-bit pixels would pass 2^31 bytes is cut there, and a
  // picture that passes them by itself is refused.
  bool limitCanvasBytes = true;
  // The output's file name, named by a refusal for size ("Picture too large (joined.bmp)").
  std::string outputName;
};

struct JoinPlan {
  std::vector<PlannedItem> items;       // one per list item, in list order
  std::vector<PlannedCanvas> canvases;  // one per file to write, in order
  // A part was cut where the next picture (grid row) would pass the bytes a canvas holds.
  bool cutForBytes = false;
  // Drawn around each placed picture, in the room the layout keeps for it.
  Decorations decorations;
  CaptionDrawing captions;
  // Why the choices cannot be planned for these pictures (a title and footer that leave no
  // room in the chosen size), or "".
  std::string refusal;
};

// The size of a picture at a percentage: each side times the single-precision factor
// percent / 100, rounded half to even, and at least 1.
std::int32_t ScaledSide(std::int32_t side, float factor);

// The size of a picture whose side across the layout becomes `across`: its other side scaled
// in proportion, rounded half to even, at least 1. Raises 6 past 32 bits.
std::int32_t FittedSide(std::int32_t along, std::int32_t across, std::int32_t target);

// Places every item from its probe alone: positions, canvas sizes and the cuts into parts.
// A canvas is cut only when it already holds a picture, so a picture too large for a part
// forms a part of its own. An item whose probe failed is skipped, its failure kept as one that
// could not be loaded (marked as told with its header); an item whose sums or canvas would
// leave 32 bits is skipped and reported at the stage that would overflow.
// `choices` add alignment, gaps, margins, common size, a grid and parts by size or count; the
// default gives pictures edge to edge in one row (column) a part.
JoinPlan PlanJoin(const std::vector<ProbedItem>& probes, const LayoutOptions& options,
                  const LayoutChoices& choices = {});

}  // namespace jx
