#include "cli/DryRun.h"

#include <initializer_list>
#include <utility>

#include "join/drawing/PictureSource.h"
#include "join/host/JoinImages.h"
#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "platform/core/StepRunner.h"

namespace jx::cli {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t n = 0;
  unsigned min = 0, code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, min = 0x80, code = lead & 0x1F;
  if (lead >= 0xE0 && lead <= 0xEF) n = 3, min = 0x800, code = lead & 0x0F;
  if (lead >= 0xF0 && lead <= 0xF4) n = 4, min = 0x10000, code = lead & 0x07;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

// Numeric members, "name": value, separated by ", ".
void Fields(std::string& out, std::initializer_list<std::pair<const char*, std::int64_t>> fields) {
  const char* separator = "";
  for (const auto& [name, value] : fields) {
    out += separator;
    out += '"';
    out += name;
    out += "\": ";
    out += std::to_string(value);
    separator = ", ";
  }
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + '"';
}

namespace {

// "#RRGGBB" (with alpha, "#RRGGBBAA") of a band's colour.
std::string BandColourName(const BandColour& colour, bool alpha) {
  return ColourName(
      {colour.c[2], colour.c[1], colour.c[0], alpha ? colour.c[3] : std::uint8_t{255}});
}

// "page.png row 120, band 4980-5030 #FFFFFF" or "page.png row 120, forced".
std::string CutText(const RunPlan& run, const PlannedCut& cut) {
  std::string text = "row " + std::to_string(cut.cut.line) + ": ";
  text += cut.item ? Printable(FileNameOf(run.plan.items[*cut.item].path)) + " row " +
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
      out +=
          " rows " + std::to_string(file.from) + "-" + std::to_string(file.from + file.height - 1);
    }
    out += "\n";
  }
  return out;
}

std::string DryRunJson(const RunPlan& run) {
  std::string out = "{\n  \"files\": [";
  for (std::size_t p = 0; p < run.files.size(); ++p) {
    const PlannedFile& file = run.files[p];
    out += p == 0 ? "\n    {" : ",\n    {";
    out += "\"name\": " + JsonString(file.name) + ", ";
    Fields(out, {{"width", file.width},
                 {"height", file.height},
                 {"bitsPerPixel", file.bitsPerPixel},
                 {"pictures", file.pictures}});
    out += ", \"colourSpace\": " + JsonString(run.colour.outputName);
    out += std::string(", \"profileEmbedded\": ") + (run.colour.embedded ? "true" : "false");
    if (!run.cuts.empty()) {
      out += ", ";
      Fields(out, {{"firstRow", file.from}, {"lastRow", file.from + file.height - 1}});
    }
    out += "}";
  }
  out += run.files.empty() ? "],\n" : "\n  ],\n";
  if (!run.cuts.empty()) {
    out += "  \"cuts\": [";
    for (std::size_t k = 0; k < run.cuts.size(); ++k) {
      const PlannedCut& cut = run.cuts[k];
      out += k == 0 ? "\n    {" : ",\n    {";
      Fields(out, {{"row", cut.cut.line}, {"file", static_cast<std::int64_t>(cut.file)}});
      out += ", \"page\": ";
      out += cut.item ? JsonString(run.plan.items[*cut.item].path) : std::string("null");
      out += ", ";
      Fields(out, {{"pageRow", cut.item ? cut.itemLine : 0}});
      if (cut.cut.band) {
        out += ", \"band\": {";
        Fields(out, {{"start", cut.cut.band->start}, {"end", cut.cut.band->end - 1}});
        out +=
            ", \"colour\": " + JsonString(BandColourName(cut.cut.band->colour, run.format.alpha)) +
            "}";
      } else {
        out += ", \"band\": \"forced\"";
      }
      out += "}";
    }
    out += "\n  ],\n";
  }
  out += "  \"pictures\": [";
  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    const PlannedItem& item = run.plan.items[i];
    out += i == 0 ? "\n    {" : ",\n    {";
    out += "\"path\": " + JsonString(item.path) + ", ";
    if (!item.placed) {
      out += "\"part\": null, \"reason\": ";
      out += JsonString(item.reports.empty() ? std::string()
                                             : item.reports.front().error.Description());
      out += "}";
      continue;
    }
    // A sliced strip's picture: on the first piece it shows in, from that piece's top.
    std::int64_t part = item.canvas, top = item.y;
    for (std::size_t f = 0; !run.cuts.empty() && f < run.files.size(); ++f) {
      const PlannedFile& file = run.files[f];
      if (file.canvas == item.canvas && item.y < file.from + file.height) {
        part = static_cast<std::int64_t>(f);
        top = item.y - file.from;
        break;
      }
    }
    Fields(out, {{"part", part},
                 {"x", item.x},
                 {"y", top},
                 {"width", item.width},
                 {"height", item.height}});
    out += ", \"crop\": {";
    Fields(out, {{"x", item.source.x},
                 {"y", item.source.y},
                 {"width", item.source.width},
                 {"height", item.source.height}});
    out += "}";
    if (i < run.colour.items.size()) {
      const PictureColour& colour = run.colour.items[i];
      out += ", \"profile\": " + JsonString(colour.profile);
      out += std::string(", \"converted\": ") + (colour.rows || colour.inks ? "true" : "false");
      if (!colour.problem.empty()) out += ", \"profileProblem\": " + JsonString(colour.problem);
    }
    out += "}";
  }
  out += run.plan.items.empty() ? "]\n}\n" : "\n  ]\n}\n";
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
  const ProbeFunction probe = [&source](const std::string& path) { return source.Probe(path); };
  std::vector<ProbedItem> probes;
  for (std::size_t i = 0; i < request.inputs.size(); ++i) {
    probes.push_back(ProbeItem(request.inputs[i], probe));
    if (probes.back().error) events.Failed({Stage::kProbe, i, 0, 0, *probes.back().error});
  }
  StitchReading stitching;
  stitching.open = [&source](const std::string& path) { return source.OpenRows(path, false); };
  stitching.pictures = &source;
  stitching.failed = [&](const RuntimeError& error) {
    events.Failed({Stage::kProbe, std::nullopt, 0, 0, error});
  };
  const RunPlan run = PlanRun(std::move(probes), request, stitching);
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
    if (!cut.cut.band) events.CutForced(run.files[cut.file].name, cut.cut.line);
  }
  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    for (const DeferredReport& report : run.plan.items[i].reports) {
      events.Failed({report.stage, i, 0, run.files.size(), report.error});
    }
  }

  const std::string text =
      options.dryRun == CliOptions::DryRun::kJson ? DryRunJson(run) : DryRunLines(run);
  std::fputs(text.c_str(), out);
  std::fflush(out);
  return events.ReportCount() > 0 ? kExitStepFailed : kExitOk;
}

}  // namespace jx::cli
