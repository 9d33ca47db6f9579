/*
 * Turns caption, title and footer templates into text, works out the rows that text needs, and
 * puts it on a finished plan as boxes. PlanCaptions runs first and fills a CaptionLayout with
 * lines and heights; PlaceCaptions later reads that layout together with the placed pictures.
 * FillTemplate supplies the text for both, while TemplateRefusal checks a template without filling
 * it in. A line height of 0 in the layout means there is nothing to draw, and PlaceCaptions then
 * leaves the plan alone.
 */
#include "join/plan/Captions.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "imaging/text/TextLine.h"
#include "join/plan/Decorations.h"
#include "join/plan/JoinPlan.h"
#include "join/plan/LayoutChoices.h"
#include "platform/picture/ExifDate.h"

namespace jx {

namespace {

// TemplateRefusal and the help text read this list, but FillTemplate has its own chain of names: a
// new field must go into both.
constexpr std::array<const char*, 6> kFields = {"name", "stem", "index", "width", "height", "date"};

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& path) {
  const std::string name = NameOf(path);
  // Only the last dot counts, so "a.tar.gz" gives "a.tar"; a name whose only dot comes first, such
  // as ".profile", is kept whole.
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The lines of a template, each still to be filled in: a title's strip takes as many rows
// whichever picture's facts fill it.
std::vector<std::string> TemplateLines(const std::string& text) {
  // Starts with one line, so an empty template still counts as one and a trailing break adds an
  // empty line.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Must accept the same two breaks as FillTemplate, a line feed or a backslash and n.
    if (text[i] == '\n' || (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')) {
      if (text[i] == '\\') ++i;
      lines.emplace_back();
      continue;
    }
    lines.back() += text[i];
  }
  return lines;
}

}  // namespace

std::string TemplateFields() {
  std::string list;
  for (const char* field : kFields) list += (list.empty() ? "{" : " {") + std::string(field) + "}";
  return list;
}

// Checks the fields from left to right and stops at the first bad one. An empty "{}" is refused as
// an unknown field, while a "}" on its own passes as plain text.
std::string TemplateRefusal(const std::string& text, bool parts) {
  for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    const std::size_t end = text.find('}', at);
    if (end == std::string::npos) return "an unclosed \"{\"";
    const std::string field = text.substr(at + 1, end - at - 1);
    const bool partField = parts && (field == "part" || field == "parts");
    if (!partField && std::find(kFields.begin(), kFields.end(), field) == kFields.end()) {
      return "no field {" + field + "}; the fields are " + TemplateFields() +
             (parts ? " {part} {parts}" : "");
    }
  }
  return {};
}

// Goes through the template once and never scans what it has put in, so a file name that contains
// "{index}" or a backslash and n comes out as it is. A field it does not know is copied with its
// braces, and so are {part} and {parts} while facts.parts is 0.
std::string FillTemplate(const std::string& text, const CaptionFacts& facts) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
      continue;
    }
    // No end is found for ordinary characters or for an unclosed "{"; both are copied as they
    // stand.
    const std::size_t end = text[i] == '{' ? text.find('}', i) : std::string::npos;
    if (end == std::string::npos) {
      out += text[i];
      continue;
    }
    const std::string field = text.substr(i + 1, end - i - 1);
    if (field == "name")
      out += NameOf(facts.path);
    else if (field == "stem")
      out += StemOf(facts.path);
    else if (field == "index")
      out += std::to_string(facts.index);
    else if (field == "width")
      out += std::to_string(facts.width);
    else if (field == "height")
      out += std::to_string(facts.height);
    else if (field == "date")
      out += PictureDate(facts.path);
    else if (field == "part" && facts.parts > 0)
      out += std::to_string(facts.part);
    else if (field == "parts" && facts.parts > 0)
      out += std::to_string(facts.parts);
    else
      out += text.substr(i, end - i + 1);
    // Stops on the "}", which the loop's own step then passes.
    i = end;
  }
  return out;
}

std::string PictureDate(const std::string& path) {
  char text[32];
  if (const auto taken = platform::ExifDateTaken(path)) {
    // The number holds year, month, day, hour, minute and second as decimal digits. Dividing by
    // 100 drops the seconds, so an ending of 143059 becomes 1430; each % 100 below then picks out
    // two digits, here 14 and 30.
    const std::int64_t t = *taken / 100;  // to the minute
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", static_cast<int>(t / 100000000),
                  static_cast<int>(t / 1000000 % 100), static_cast<int>(t / 10000 % 100),
                  static_cast<int>(t / 100 % 100), static_cast<int>(t % 100));
    return text;
  }
  // Without an Exif date, the file's modification time is used, in the local time zone.
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) return {};
  std::tm local{};
  if (!localtime_r(&facts.st_mtime, &local)) return {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string CaptionFontNote(const CaptionChoices& choices) {
  // With no family named there is no choice that could have been missed, so no typesetter is made.
  if (choices.font.empty() || !choices.AnyText()) return {};
  const text::Typesetter typesetter(choices.font, choices.size);
  if (typesetter.FamilyFound()) return {};
  return "no font family \"" + choices.font + "\" is installed; the captions use \"" +
         typesetter.FamilyUsed() + "\"";
}

// The match is exact, case included; any other text gives no value, leaving the caller to decide.
std::optional<CaptionPlace> ParseCaptionPlace(const std::string& text) {
  if (text == "below") return CaptionPlace::kBelow;
  if (text == "above") return CaptionPlace::kAbove;
  return std::nullopt;
}

std::string CaptionPlaceName(CaptionPlace place) {
  return place == CaptionPlace::kAbove ? "above" : "below";
}

// Returns early with all heights at 0 when there is no text or the typesetter is not usable.
// Otherwise one ascent and one descent, the largest of all texts measured, set the line height for
// captions, numbers, titles and footers alike.
CaptionLayout PlanCaptions(const std::vector<ProbedItem>& probes, const CaptionChoices& choices) {
  CaptionLayout layout;
  if (!choices.AnyText()) return layout;
  layout.lines.resize(probes.size());
  text::Typesetter typesetter(choices.font, choices.size);
  if (!typesetter.Usable()) return layout;
  std::size_t mostLines = 0;
  int ascent = 0, descent = 0;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const ProbedItem& probe = probes[i];
    // A probe without info keeps its empty entry, so that lines stay in step with the probes; it
    // still counts in the index of those after it.
    if (!probe.info) continue;
    // The first entry for a path wins. Its own caption replaces the template even when empty,
    // which leaves that picture without a caption.
    const auto own = std::find_if(choices.byPath.begin(), choices.byPath.end(),
                                  [&](const auto& entry) { return entry.first == probe.path; });
    const std::string text =
        own != choices.byPath.end()
            ? FillTemplate(own->second, {probe.path, i + 1, probe.info->width, probe.info->height})
        : !choices.text.empty()
            ? FillTemplate(choices.text, {probe.path, i + 1, probe.info->width, probe.info->height})
            : std::string();
    if (text.empty()) continue;
    std::vector<std::string>& lines = layout.lines[i];
    // Splits at line feeds and keeps empty lines: two feeds in a row give a blank line between the
    // texts.
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (const std::string& line : lines) {
      const text::ShapedLine shaped = typesetter.Shape(line);
      ascent = std::max(ascent, shaped.ascent);
      descent = std::max(descent, shaped.descent);
    }
    mostLines = std::max(mostLines, lines.size());
  }
  // Numbers, titles and footers share the captions' line.
  std::vector<std::string> others;
  // All ten digits are measured at once, so the line height holds for any number.
  if (choices.number) others.push_back("0123456789");
  for (const std::string* line : {&choices.title, &choices.footer}) {
    // Filled from empty facts, as only the height is wanted here.
    if (!line->empty()) others.push_back(FillTemplate(*line, {}));
  }
  for (const std::string& other : others) {
    const text::ShapedLine shaped = typesetter.Shape(other);
    ascent = std::max(ascent, shaped.ascent);
    descent = std::max(descent, shaped.descent);
  }
  layout.ascent = ascent;
  layout.lineHeight = ascent + descent;
  // A quarter of the text size, but at least 2: size 16 gives 4, size 4 gives 2.
  layout.padding = std::max(2, choices.size / 4);
  if (layout.lineHeight > 0) {
    // Padding goes above and below the text: two lines of 20 with a padding of 4 take 48 rows.
    // Empty text needs its own case, because TemplateLines would count one line for it.
    const auto strip = [&](const std::string& text) {
      return text.empty()
                 ? 0
                 : static_cast<std::int32_t>(TemplateLines(text).size()) * layout.lineHeight +
                       2 * layout.padding;
    };
    layout.titleHeight = strip(choices.title);
    layout.footerHeight = strip(choices.footer);
  }
  // With titles, footers or numbers alone, boxHeight stays 0 and the pictures are given no caption
  // rows.
  if (mostLines == 0) return layout;
  // Only one padding, the gap between picture and text: two lines of 20 with a padding of 4 take
  // 44 rows.
  layout.boxHeight = static_cast<std::int32_t>(mostLines) * layout.lineHeight + layout.padding;
  return layout;
}

namespace {

// A strip over (`head`) or under each part with its title or footer: the part grows by it and
// everything on it moves down past a title.
void PlaceStrips(JoinPlan& plan, const CaptionLayout& layout, const std::string& text, bool head,
                 text::Typesetter& typesetter) {
  const std::int32_t strip = head ? layout.titleHeight : layout.footerHeight;
  if (text.empty() || strip == 0) return;
  for (std::size_t c = 0; c < plan.canvases.size(); ++c) {
    PlannedCanvas& canvas = plan.canvases[c];
    const auto canvasIndex = static_cast<std::int32_t>(c);
    // One past the last index stands for no picture found on this canvas.
    std::size_t first = plan.items.size();
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      if (plan.items[i].placed && plan.items[i].canvas == canvasIndex) {
        first = std::min(first, i);
      }
    }
    // A part that shows no picture (a covered size whose pictures all fall outside it) still
    // gets its strips, without a picture's facts, so that it keeps its size.
    CaptionFacts facts{{}, 0, 0, 0, c + 1, plan.canvases.size()};
    if (first < plan.items.size()) {
      const PlannedItem& firstItem = plan.items[first];
      facts = {firstItem.path,          first + 1, firstItem.pictureWidth,
               firstItem.pictureHeight, c + 1,     plan.canvases.size()};
    } else {
      // The box still needs an item index, though its text uses none of that item's facts.
      first = 0;
    }
    // Line by line, so that the strip keeps its planned rows whatever a field holds.
    std::vector<std::string> lines;
    for (const std::string& line : TemplateLines(text)) {
      std::string filled = FillTemplate(line, facts);
      // The template's own breaks are already split off, so a line feed left here came from a
      // field, such as a file name.
      std::replace(filled.begin(), filled.end(), '\n', ' ');
      lines.push_back(std::move(filled));
    }
    // A title shifts the pictures, background blocks and boxes already on this canvas, so those
    // must all be placed before it.
    if (head) {
      for (PlannedItem& item : plan.items) {
        if (item.placed && item.canvas == canvasIndex) item.y += strip;
      }
      for (PlannedRect& block : canvas.background) block.y += strip;
      for (PlannedCaption& box : plan.captions.boxes) {
        if (box.canvas == canvasIndex) box.y += strip;
      }
    }
    // A footer starts at the current height, which includes a title added earlier: a canvas of 600
    // with a title of 28 puts it at 628.
    const std::int32_t top = head ? 0 : canvas.height;
    // Added after the shift above, so that the title's own block stays at row 0.
    canvas.background.push_back({0, top, canvas.width, strip});
    canvas.height += strip;
    PlannedCaption box;
    box.item = first;
    box.canvas = canvasIndex;
    box.y = top + layout.padding;
    box.width = canvas.width;
    for (const std::string& line : lines) {
      // The box spans the whole canvas, but the text is shortened to leave a padding free at both
      // sides.
      box.lines.push_back(typesetter.Shorten(line, canvas.width - 2 * layout.padding));
    }
    plan.captions.boxes.push_back(std::move(box));
  }
}

}  // namespace

// Works in a fixed order: outer edges of each place, shared edges for a row, caption boxes, number
// plates, then the title and footer strips.
void PlaceCaptions(JoinPlan& plan, const CaptionLayout& layout, const CaptionChoices& choices,
                   const Decorations& decorations, bool vertical) {
  if (layout.lineHeight == 0) return;
  CaptionDrawing& drawing = plan.captions;
  drawing.style = choices;
  drawing.ascent = layout.ascent;
  drawing.lineHeight = layout.lineHeight;
  drawing.padding = layout.padding;
  const bool above = choices.place == CaptionPlace::kAbove;
  const FrameRoom room = RoomOf(decorations);  // the frame without the caption
  text::Typesetter typesetter(choices.font, choices.size);
  // The outer edges of each placed picture's place, for the rows of a left-to-right layout.
  struct Edges {
    std::int32_t top, bottom;
  };
  std::vector<Edges> edges(plan.items.size());
  const bool captioned = layout.boxHeight > 0;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const PlannedItem& item = plan.items[i];
    if (!item.placed) continue;
    // A picture at y 100 and 200 high, with a frame room of 5 on each side and a box of 44 below,
    // has its place from 95 to 349.
    edges[i].top = item.y - room.top - (above ? layout.boxHeight : 0);
    edges[i].bottom = item.y + item.height + room.bottom + (above ? 0 : layout.boxHeight);
  }
  if (!vertical) {
    // Left to right, a row is the pictures whose places overlap in their rows on one canvas
    // (rows never overlap one another): each picture takes its row's top and foot.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      if (plan.items[i].placed) order.push_back(i);
    }
    // Sorting by canvas and then by top lets one pass find the rows, and makes the first place's
    // top the row's top.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const auto ca = plan.items[a].canvas, cb = plan.items[b].canvas;
      return ca != cb ? ca < cb : edges[a].top < edges[b].top;
    });
    for (std::size_t start = 0; start < order.size();) {
      std::size_t end = start + 1;
      Edges row = edges[order[start]];
      // The comparison is strict, so places that merely touch stay in separate rows: 0 to 300 and
      // 0 to 250 share a row, while 300 to 500 starts the next.
      while (end < order.size() &&
             plan.items[order[end]].canvas == plan.items[order[start]].canvas &&
             edges[order[end]].top < row.bottom) {
        row.bottom = std::max(row.bottom, edges[order[end]].bottom);
        ++end;
      }
      for (std::size_t k = start; k < end; ++k) edges[order[k]] = row;
      start = end;
    }
  }
  // Items and probes are matched by index here, so both lists must have the same order.
  for (std::size_t i = 0; i < plan.items.size() && i < layout.lines.size(); ++i) {
    const PlannedItem& item = plan.items[i];
    if (!captioned || !item.placed || layout.lines[i].empty()) continue;
    PlannedCaption caption;
    caption.item = i;
    caption.canvas = item.canvas;
    // The caption is as wide as the picture with its border on both sides.
    caption.x = item.x - decorations.border;
    caption.width = item.width + 2 * decorations.border;
    const std::int32_t top = edges[i].top, bottom = edges[i].bottom;
    // The gap faces the picture: below, the text starts one padding into the box; above, it starts
    // at the box's top and the spare rows lie under it.
    caption.y = above ? top : bottom - layout.boxHeight + layout.padding;
    for (const std::string& line : layout.lines[i]) {
      caption.lines.push_back(typesetter.Shorten(line, caption.width));
    }
    drawing.boxes.push_back(std::move(caption));
  }
  if (choices.number) {
    // In the top left corner, inside the picture; left out where the picture is too small.
    const std::int32_t inset = layout.padding;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      const PlannedItem& item = plan.items[i];
      if (!item.placed) continue;
      PlannedCaption plate;
      plate.item = i;
      plate.canvas = item.canvas;
      plate.plate = true;
      plate.lines = {std::to_string(i + 1)};
      plate.width = typesetter.Shape(plate.lines[0]).Width() + 2 * layout.padding;
      plate.x = item.x + inset;
      plate.y = item.y + inset;
      // The inset is counted once, at the left and top: a plate 30 wide with an inset of 4 needs a
      // picture at least 34 wide.
      if (plate.width + inset > item.width || layout.lineHeight + inset > item.height) continue;
      drawing.boxes.push_back(std::move(plate));
    }
  }
  // The strips come last, and the title before the footer, since the title moves what is placed
  // and the footer goes under the grown canvas.
  PlaceStrips(plan, layout, choices.title, true, typesetter);
  PlaceStrips(plan, layout, choices.footer, false, typesetter);
}

}  // namespace jx
