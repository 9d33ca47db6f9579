/*
 * Plans a run and puts the plan into words for the preview. MakePreview has PlanRun do the
 * planning, then fills the summary from the result: file lines and totals first, then the warnings
 * in a fixed order of cuts, pictures left out, pairs not stitched, colour problems and refusal.
 * The one-line form of the warnings is built last, because it counts what the earlier steps
 * collected. The helpers above it keep no state and only build text.
 */
#include "preview/PreviewModel.h"

#include "join/drawing/PictureSource.h"
#include "join/plan/PathNames.h"

namespace jx::preview {

namespace {

// A report names its file in brackets at its end ("Invalid picture (a.jpg)"); a warning that
// starts with the name says it once.
std::string ReasonWithoutName(const std::string& reason, const std::string& path) {
  // Tries the bare file name first, then the whole path. A reason made of nothing but the suffix
  // is kept, so a non-empty reason never becomes empty.
  for (const std::string& name : {FileNameOf(path), path}) {
    const std::string suffix = " (" + name + ")";
    if (reason.size() > suffix.size() &&
        reason.compare(reason.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return reason.substr(0, reason.size() - suffix.size());
    }
  }
  return reason;
}

const char* const kTimes = " \u00D7 ";

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SizeText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + kTimes + std::to_string(height);
}

// Where a part grows, and so which of its sides a limit cuts: a strip grows along the layout,
// a grid across it.
bool GrowsDownwards(const JoinRequest& settings) {
  // With wrap 0 this is just `vertical`; a positive wrap turns it round, so a vertical layout
  // wrapped at 4 grows sideways and its limit is worded as "wide".
  return settings.vertical != (settings.choices.wrap > 0);
}

// Expects a run of more than one file. Planned cuts mean a sliced strip, which has a sentence of
// its own; otherwise up to three clauses, for count, pixel limit and bytes, are joined with ", and
// ".
std::string CutWarning(const RunPlan& run, const JoinRequest& settings) {
  const std::size_t parts = run.files.size();
  const LayoutChoices& choices = settings.choices;
  if (!run.cuts.empty()) {
    std::size_t forced = 0;
    // A cut without a band is a forced one. Three files with one of two cuts forced read "sliced
    // into 3 files of about ... pixels; 1 cut found no blank band".
    for (const PlannedCut& cut : run.cuts) forced += cut.cut.band ? 0 : 1;
    return "The strip is sliced into " + Count(parts, "file", "files") + " of about " +
           std::to_string(choices.slice) + " pixels" +
           (forced == 0 ? ", each cut in a blank band."
                        : "; " + Count(forced, "cut", "cuts") +
                              " found no blank band within reach and cut at the least drawn " +
                              (run.options.vertical ? "row." : "column."));
  }
  std::string text = "The output is cut into " + Count(parts, "file", "files") + ": ";
  const std::int32_t formatLimit = VerticalLimitOf(run.format.kind);
  const std::int32_t limit = PartLimit(choices, settings.vertical, formatLimit);
  const bool byCount = choices.perFile > 0;
  if (byCount) {
    text += "at most " +
            Count(static_cast<std::size_t>(choices.perFile), choices.wrap > 0 ? "row" : "picture",
                  choices.wrap > 0 ? "rows" : "pictures") +
            " a file";
    if (limit > 0) text += ", and ";
  }
  if (limit > 0) {
    const char* side = GrowsDownwards(settings) ? "tall" : "wide";
    // Tested before the format's limit, so a chosen size equal to that limit is still reported as
    // chosen. A choice above the effective limit did not decide the cut and falls through: 50000
    // chosen against a format limit of 40000 names the format.
    if (choices.maxSize > 0 && choices.maxSize <= limit) {
      text += "parts of at most " + std::to_string(limit) + " pixels " + side + " as chosen";
    } else if (limit == formatLimit) {
      text += "a " + FormatName(run.format.kind) + " part may be at most " + std::to_string(limit) +
              " pixels " + side;
    } else {
      // The program's own default, whatever the format: not the format's limit.
      text += "any part may be at most " + std::to_string(limit) + " pixels " + side +
              " unless a part size is chosen";
    }
  }
  if (run.plan.cutForBytes) {
    text += std::string(byCount || limit > 0 ? ", and " : "") + "a " + FormatName(run.format.kind) +
            " part holds at most 2 GiB of pixels";
  }
  return text + ".";
}

// However many warnings there are, one line: a single warning as it is, several by kind with
// their counts, the full texts left to the details list.
std::string WarningLine(const PreviewSummary& summary, std::size_t notStitched,
                        std::size_t colourProblems) {
  if (summary.warnings.size() <= 1) {
    return summary.warnings.empty() ? std::string() : summary.warnings.front();
  }
  // The kinds follow the order in which MakePreview adds its warnings. A cut, two pictures left
  // out and one pair not stitched give "4 warnings: cut into 3 files, 2 pictures left out, 1 pair
  // not stitched."
  std::vector<std::string> kinds;
  if (summary.run.files.size() > 1) {
    kinds.push_back("cut into " + Count(summary.run.files.size(), "file", "files"));
  }
  if (!summary.leftOut.empty()) {
    kinds.push_back(Count(summary.leftOut.size(), "picture", "pictures") + " left out");
  }
  if (notStitched > 0) kinds.push_back(Count(notStitched, "pair", "pairs") + " not stitched");
  if (colourProblems > 0) {
    kinds.push_back(Count(colourProblems, "picture", "pictures") + " read as sRGB");
  }
  if (!summary.run.refusal.empty()) kinds.push_back("cannot be joined");
  // Warnings of kinds not counted above still show in the count.
  const std::size_t counted = (summary.run.files.size() > 1 ? 1 : 0) + summary.leftOut.size() +
                              notStitched + colourProblems + (summary.run.refusal.empty() ? 0 : 1);
  // The cut counts as one warning however many files it makes, the other kinds as one for each
  // picture or pair. Every warning MakePreview adds is of a counted kind, so a remainder appears
  // only if a new kind is pushed without joining the sum. The comparison also keeps the unsigned
  // subtraction from wrapping.
  if (summary.warnings.size() > counted) {
    kinds.push_back(std::to_string(summary.warnings.size() - counted) + " more");
  }
  std::string line = Count(summary.warnings.size(), "warning", "warnings") + ": ";
  for (std::size_t i = 0; i < kinds.size(); ++i) line += (i == 0 ? "" : ", ") + kinds[i];
  return line + ".";
}

}  // namespace

std::string FormatName(OutputKind kind) {
  return FactsOf(kind).name;
}

PreviewSummary MakePreview(const JoinRequest& input, const ProbeFunction& probe,
                           const StitchReading& stitching) {
  PreviewSummary summary;
  StitchReading reading = stitching;
  FilePictureSource files;
  // `reading` is a copy, so the caller's value stays as it was. The two fallbacks are independent,
  // and both refer to the local `files`, so `reading` must not be used after this function
  // returns.
  if (!reading.open) {
    reading.open = [&files](const std::string& path) { return files.Open(path); };
  }
  if (!reading.pictures) reading.pictures = &files;
  summary.run = PlanRun(input, probe, reading);
  summary.stopped = summary.run.stopped;
  // Only `run` and `stopped` are filled in a stopped summary; title, totals and warnings stay
  // empty.
  if (summary.stopped) return summary;
  const RunPlan& run = summary.run;
  summary.background = input.choices.background;

  std::string sizes;
  for (const PlannedFile& file : run.files) {
    sizes += (sizes.empty() ? "" : ", ") + SizeText(file.width, file.height);
    summary.fileLines.push_back(
        FileNameOf(file.name) + ": " + SizeText(file.width, file.height) + " pixels, " +
        std::to_string(file.bitsPerPixel) + " bits, " + FormatName(run.format.kind) + ", " +
        Count(static_cast<std::size_t>(file.pictures), "picture", "pictures") +
        (run.colour.embedded ? ", in " + run.colour.outputName : std::string()));
  }
  summary.title = "Preview: " + (sizes.empty() ? std::string("nothing to join") : sizes);
  std::size_t placed = 0;
  // The total counts placed pictures only, so it can be smaller than the list.
  for (const PlannedItem& item : run.plan.items) placed += item.placed ? 1 : 0;
  summary.totals =
      Count(placed, "picture", "pictures") + ", " + Count(run.files.size(), "file", "files");

  if (run.files.size() > 1) summary.warnings.push_back(CutWarning(run, input));

  // Each picture left out, marked where the previous placed picture ends (or where the next
  // one starts).
  const auto& items = run.plan.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PlannedItem& item = items[i];
    if (item.placed) continue;
    LeftOut mark;
    mark.index = i;
    mark.reason = item.reports.empty()
                      ? std::string()
                      : ReasonWithoutName(item.reports.front().error.Description(), item.path);
    // Walks back from i - 1 to the nearest placed picture. In a vertical layout one at y 100 with
    // height 50 puts the mark at y 150, as long as that picture is wide. Neighbouring pictures
    // left out in a row share the same mark.
    for (std::size_t k = i; k-- > 0;) {
      if (!items[k].placed) continue;
      mark.canvas = items[k].canvas;
      mark.x = input.vertical ? items[k].x : items[k].x + items[k].width;
      mark.y = input.vertical ? items[k].y + items[k].height : items[k].y;
      mark.length = input.vertical ? items[k].width : items[k].height;
      break;
    }
    // Runs only when nothing before was placed, as canvas is then still -1; setting it also ends
    // the loop. The mark goes at the next picture's start, and with nothing placed at all it stays
    // on no part.
    for (std::size_t k = i + 1; mark.canvas < 0 && k < items.size(); ++k) {
      if (!items[k].placed) continue;
      mark.canvas = items[k].canvas, mark.x = items[k].x, mark.y = items[k].y;
      mark.length = input.vertical ? items[k].width : items[k].height;
    }
    // Relies on `probes` being in step with the plan's items. A probe without info is worded as
    // unreadable, anything else as merely left out.
    const bool unreadable = !run.probes[i].info;
    summary.warnings.push_back((unreadable ? "Cannot be read, left out: " : "Left out: ") +
                               FileNameOf(item.path) + ": " + mark.reason);
    // Moved only after the warning above has used its reason.
    summary.leftOut.push_back(std::move(mark));
  }

  std::size_t notStitched = 0;
  std::size_t colourProblems = 0;
  if (input.choices.stitch) {
    ForEachNotStitched(run.plan, [&](const PlannedItem& first, const PlannedItem& second) {
      ++notStitched;
      summary.warnings.push_back("Not stitched: " + FileNameOf(first.path) + " and " +
                                 FileNameOf(second.path) + ": " +
                                 StitchOutcomeText(first.stitchNext, input.vertical) + ".");
    });
  }

  // Colour items and probes are matched by index, and the shorter list bounds the loop.
  for (std::size_t i = 0; i < run.colour.items.size() && i < run.probes.size(); ++i) {
    const std::string& problem = run.colour.items[i].problem;
    if (!problem.empty()) {
      ++colourProblems;
      summary.warnings.push_back("Colours read as sRGB: " + FileNameOf(run.probes[i].path) + ": " +
                                 problem + ".");
    }
  }

  // The run refuses a file larger than its format holds before it decodes anything.
  if (!run.refusal.empty()) summary.warnings.push_back("Cannot be joined: " + run.refusal + ".");
  // Has to follow the last warning pushed, or the line's total would miss it.
  summary.warningLine = WarningLine(summary, notStitched, colourProblems);
  return summary;
}

}  // namespace jx::preview
