/*
 * Turns a finished RunPlan into text: the plan's own JSON, CSS classes, or a texture atlas hash.
 * MapText is the way in for a map: it asks MapRefusal first, because the CSS and atlas forms rely
 * on there being exactly one output file, then either hands over to PlanJson or walks the placed
 * pictures itself. The text is appended piece by piece to one string, with names passed through
 * JsonString in the JSON forms. A set of names already used, kept for one map, keeps class names
 * and frame keys distinct.
 */
#include "join/plan/PlanMap.h"

#include <cctype>
#include <initializer_list>
#include <set>
#include <utility>

#include "join/plan/PathNames.h"

namespace jx {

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
  // The length is checked before any following byte is read, so a sequence cut off by the end of
  // the text is rejected here.
  if (n == 0 || i + n > text.size()) return 0;
  // Each following byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC. The result
  // is compared with `min` afterwards, which catches forms such as E0 80 80, whose code 0 needs no
  // three bytes.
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
  // Nothing is written before the first member or after the last, so a caller putting two groups
  // in one object adds the ", " between them itself.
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
    // Only one byte is skipped, so reading resumes at the next possible start: a cut-off E2 82
    // followed by "a" gives two replacement characters and keeps the "a".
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

// The band's bytes are held blue, green, red, alpha, so they are turned round here. Without alpha
// the fourth byte is not read and the colour is named as opaque.
std::string BandColourName(const BandColour& colour, bool alpha) {
  return ColourName(
      {colour.c[2], colour.c[1], colour.c[0], alpha ? colour.c[3] : std::uint8_t{255}});
}

std::string PlanJson(const RunPlan& run) {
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
    // Only a sliced run has cuts, and its pieces also tell which lines of the strip they hold. The
    // last line is inclusive: a piece from 1000 with a height of 500 gives rows 1000 to 1499.
    if (!run.cuts.empty() && run.options.vertical) {
      out += ", ";
      Fields(out, {{"firstRow", file.from}, {"lastRow", file.from + file.height - 1}});
    } else if (!run.cuts.empty()) {
      out += ", ";
      Fields(out, {{"firstColumn", file.from}, {"lastColumn", file.from + file.width - 1}});
    }
    out += "}";
  }
  out += run.files.empty() ? "],\n" : "\n  ],\n";
  if (!run.cuts.empty()) {
    out += "  \"cuts\": [";
    for (std::size_t k = 0; k < run.cuts.size(); ++k) {
      const PlannedCut& cut = run.cuts[k];
      out += k == 0 ? "\n    {" : ",\n    {";
      const bool vertical = run.options.vertical;
      Fields(out, {{vertical ? "row" : "column", cut.cut.line},
                   {"file", static_cast<std::int64_t>(cut.file)}});
      out += ", \"page\": ";
      // A cut with no item has a null page, and its page line is then written as 0, so that 0 has
      // a meaning only beside a path.
      out += cut.item ? JsonString(run.plan.items[*cut.item].path) : std::string("null");
      out += ", ";
      Fields(out, {{vertical ? "pageRow" : "pageColumn", cut.item ? cut.itemLine : 0}});
      if (cut.cut.band) {
        out += ", \"band\": {";
        // The band's end is held as one past its last line but written inclusive: 10 and 14 come
        // out as start 10, end 13.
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
      // A picture left out without a report takes no pixel of an exact size: scaled to less
      // than one, or wholly cut away where the layout covers the part.
      out += JsonString(item.reports.empty() ? std::string("it takes no pixel at this size")
                                             : item.reports.front().error.Description());
      out += "}";
      continue;
    }
    // A sliced strip's picture: on the first piece it shows in, from that piece's top (left).
    const bool vertical = run.options.vertical;
    // Without cuts the canvas number serves as the part, since PlanRun makes one file for each
    // canvas in the same order. The loop below replaces it only for a sliced run.
    std::int64_t part = item.canvas, x = item.x, top = item.y;
    for (std::size_t f = 0; !run.cuts.empty() && f < run.files.size(); ++f) {
      const PlannedFile& file = run.files[f];
      const std::int32_t start = vertical ? item.y : item.x;
      // The first piece ending past the picture's start is taken, which needs the pieces in order
      // along the strip. With pieces of 1000 rows, a picture at row 1200 gets part 1 and y 200;
      // one from 900 to 1100 is given only on part 0, at y 900.
      if (file.canvas == item.canvas && start < file.from + (vertical ? file.height : file.width)) {
        part = static_cast<std::int64_t>(f);
        (vertical ? top : x) = start - file.from;
        break;
      }
    }
    Fields(out,
           {{"part", part}, {"x", x}, {"y", top}, {"width", item.width}, {"height", item.height}});
    out += ", \"crop\": {";
    Fields(out, {{"x", item.source.x},
                 {"y", item.source.y},
                 {"width", item.source.width},
                 {"height", item.source.height}});
    out += "}";
    // Colour plans are matched to pictures by index; a picture beyond the end of that list gets no
    // profile members.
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

// The extension is compared in lower case, so "MAP.CSS" gives CSS. The atlas form is reached only
// by an explicit choice, because it shares .json with the plan's own form.
MapFormat MapFormatOf(const std::string& path, std::optional<MapFormat> chosen) {
  if (chosen) return *chosen;
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "css" ? MapFormat::kCss : MapFormat::kJson;
}

// The match is exact and case-sensitive, and takes the same words that MapFormatName gives back.
std::optional<MapFormat> ParseMapFormat(const std::string& text) {
  if (text == "json") return MapFormat::kJson;
  if (text == "css") return MapFormat::kCss;
  if (text == "texturepacker") return MapFormat::kTexturePacker;
  return std::nullopt;
}

std::string MapFormatName(MapFormat format) {
  switch (format) {
    case MapFormat::kCss:
      return "css";
    case MapFormat::kTexturePacker:
      return "texturepacker";
    case MapFormat::kJson:
      break;
  }
  return "json";
}

namespace {

// A CSS class name from a picture's file name: its stem, letters, digits, "-" and "_" kept and
// anything else made "-", never starting with a digit, and numbered when already taken.
std::string ClassName(const std::string& path, std::set<std::string>& taken) {
  std::string stem = FileNameOf(path);
  // A dot in first place is not taken for an extension, so ".icon" keeps its text and becomes
  // "p-icon" below.
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
    stem.resize(dot);
  }
  std::string name;
  for (const char c : stem) {
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) != 0 || c == '_' || c == '-' ? c : '-';
  }
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0 || name[0] == '-') {
    name = "p" + name;
  }
  std::string unique = name;
  // The insertion is both the test and the reservation: a.png and a.jpg become "a" and "a-2", and
  // a later file a-2.png finds that taken and becomes "a-2-2".
  for (int n = 2; !taken.insert(unique).second; ++n) unique = name + "-" + std::to_string(n);
  return unique;
}

// A key of the texture map: the picture's file name, or its path when another has that name.
std::string FrameKey(const std::string& path, std::set<std::string>& taken) {
  std::string key = FileNameOf(path);
  if (!taken.insert(key).second) {
    key = path;
    // The path can be taken too, when one picture is given more than once or has no folder in its
    // path: "icon.png" given twice yields "icon.png" and "icon.png#2".
    for (int n = 2; !taken.insert(key).second; ++n) key = path + "#" + std::to_string(n);
  }
  return key;
}

}  // namespace

// The map takes the unnumbered output name: "out/joined.png" gives "out/joined.css", or
// "out/joined.json" for both JSON forms.
std::string MapBeside(const std::string& outputFile, MapFormat format) {
  return SplitOutputName(outputFile).base + (format == MapFormat::kCss ? ".css" : ".json");
}

std::string MapRefusal(const RunPlan& run, MapFormat format) {
  // A run with no file at all is refused as well for the CSS and atlas forms, while the plan's
  // JSON can list any number.
  if (format == MapFormat::kJson || run.files.size() == 1) return {};
  return "a " + MapFormatName(format) + " map describes one picture, but the run makes " +
         std::to_string(run.files.size()) + " parts";
}

std::string MapText(const RunPlan& run, MapFormat format, std::string& refusal) {
  refusal = MapRefusal(run, format);
  if (!refusal.empty()) return {};
  if (format == MapFormat::kJson) return PlanJson(run);
  // The refusal above leaves exactly one file here, so front() is valid.
  const PlannedFile& file = run.files.front();
  // The picture is named without its folder, so the map finds it when both lie in the same one.
  const std::string image = FileNameOf(file.name);
  std::set<std::string> taken;
  std::string out;
  if (format == MapFormat::kCss) {
    std::string url;
    for (const char c : image) {
      // A quote or backslash in the file name would otherwise end or alter the quoted CSS string.
      if (c == '"' || c == '\\') url += '\\';
      url += c;
    }
    // The sheet is shifted back by the picture's position to bring it into the element's corner: x
    // 120 gives "-120px", and 0 is written plainly instead of "-0px".
    const auto offset = [](std::int32_t v) {
      return v == 0 ? std::string("0") : "-" + std::to_string(v) + "px";
    };
    for (const PlannedItem& item : run.plan.items) {
      // Pictures left out are skipped before a name is made, so they use up no class name.
      if (!item.placed) continue;
      out += "." + ClassName(item.path, taken) + " {\n  background-image: url(\"" + url +
             "\");\n  background-position: " + offset(item.x) + " " + offset(item.y) +
             ";\n  width: " + std::to_string(item.width) +
             "px;\n  height: " + std::to_string(item.height) + "px;\n}\n";
    }
    return out;
  }
  out = "{\n  \"frames\": {";
  // A flag decides the comma, not the index, since the first items may be ones that were left out.
  // It also closes an empty list on the same line.
  bool first = true;
  for (const PlannedItem& item : run.plan.items) {
    if (!item.placed) continue;
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += JsonString(FrameKey(item.path, taken)) + ": {\"frame\": {";
    Fields(out, {{"x", item.x}, {"y", item.y}, {"w", item.width}, {"h", item.height}});
    out += "}, \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": {";
    // Sizes here are those in the output, after any scaling or cropping, so the source size equals
    // the frame and the offset is 0.
    Fields(out, {{"x", 0}, {"y", 0}, {"w", item.width}, {"h", item.height}});
    out += "}, \"sourceSize\": {";
    Fields(out, {{"w", item.width}, {"h", item.height}});
    out += "}}";
  }
  out += first ? "},\n" : "\n  },\n";
  out += "  \"meta\": {\"app\": \"Juxtaplex\", \"image\": " + JsonString(image) +
         ", \"format\": \"" + std::string(run.format.alpha ? "RGBA8888" : "RGB888") +
         "\", \"size\": {";
  Fields(out, {{"w", file.width}, {"h", file.height}});
  out += "}, \"scale\": \"1\"}\n}\n";
  return out;
}

}  // namespace jx
