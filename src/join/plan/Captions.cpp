#include "join/plan/Captions.h"

#include <brotli/decode.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>

#include "imaging/text/TextLine.h"
#include "join/plan/Decorations.h"
#include "join/plan/JoinPlan.h"
#include "join/plan/LayoutChoices.h"

namespace jx {

namespace {

constexpr std::array<const char*, 6> kFields = {"name", "stem", "index", "width", "height", "date"};

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& path) {
  const std::string name = NameOf(path);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::uint32_t Read(const std::string& data, std::size_t at, int bytes, bool little) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const auto byte = static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    value |= little ? std::uint32_t{byte} << (8 * i) : std::uint32_t{byte} << (8 * (bytes - 1 - i));
  }
  return value;
}

// Bytes of a file or of a block in memory: up to `count` from `at`, fewer past the end.
using ReadAt = std::function<std::string(std::uint64_t at, std::size_t count)>;

ReadAt InMemory(const std::string& block) {
  return [&block](std::uint64_t at, std::size_t count) {
    return at >= block.size() ? std::string() : block.substr(static_cast<std::size_t>(at), count);
  };
}

ReadAt InFile(std::ifstream& file) {
  return [&file](std::uint64_t at, std::size_t count) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(at));
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
  };
}

// A directory holds far fewer entries; more are not read.
constexpr std::uint32_t kMostEntries = 1024;

// A tag's ASCII value in the IFD at `ifd` of a TIFF structure, or its LONG value as text for a
// pointer; "" when absent. Every offset is checked.
std::string TagOf(const ReadAt& read, std::uint64_t ifd, std::uint16_t tag, bool little) {
  const std::string head = read(ifd, 2);
  if (head.size() < 2) return {};
  const std::uint32_t count = std::min(Read(head, 0, 2, little), kMostEntries);
  const std::string entries = read(ifd + 2, 12 * std::size_t{count});
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 12 * std::size_t{i};
    if (entry + 12 > entries.size()) return {};
    if (Read(entries, entry, 2, little) != tag) continue;
    const std::uint32_t type = Read(entries, entry + 2, 2, little);
    const std::uint32_t n = Read(entries, entry + 4, 4, little);
    if (type == 4) return std::to_string(Read(entries, entry + 8, 4, little));
    if (type != 2 || n < 16) return {};
    const std::string value = read(Read(entries, entry + 8, 4, little), 16);
    return value.size() == 16 ? value : std::string();
  }
  return {};
}

// "YYYY:MM:DD HH:MM..." of a TIFF structure's Exif DateTimeOriginal, else its DateTime; "".
std::string DateOfTiff(const ReadAt& read) {
  const std::string header = read(0, 8);
  if (header.size() < 8 || (header.compare(0, 2, "II") != 0 && header.compare(0, 2, "MM") != 0)) {
    return {};
  }
  const bool little = header[0] == 'I';
  const std::uint32_t ifd0 = Read(header, 4, 4, little);
  const std::string exif = TagOf(read, ifd0, 0x8769, little);
  std::string date;
  if (!exif.empty()) date = TagOf(read, std::stoull(exif), 0x9003, little);
  if (date.empty()) date = TagOf(read, ifd0, 0x0132, little);
  return date;
}

// The Exif block of a JPEG (its APP1 segment), a PNG (its eXIf chunk), a WebP (its EXIF chunk),
// a JPEG XL container (its Exif box) or a HEIF or AVIF file (its Exif item), from the TIFF
// header on; "" when it has none. Chunks
// and boxes are walked by their sizes, so the walk costs a read a chunk.
constexpr std::size_t kMostExif = 1 << 20;
constexpr int kMostChunks = 100000;

std::string JpegExif(const ReadAt& read) {
  const std::string head = read(0, 256 * 1024);
  for (std::size_t at = 2; at + 4 <= head.size();) {
    if (static_cast<unsigned char>(head[at]) != 0xFF) return {};
    const auto marker = static_cast<unsigned char>(head[at + 1]);
    const std::size_t length = Read(head, at + 2, 2, false);
    if (marker == 0xDA || length < 2) return {};
    if (marker == 0xE1 && at + 2 + length <= head.size() && length >= 8 &&
        head.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0) {
      return head.substr(at + 10, length - 8);
    }
    at += 2 + length;
  }
  return {};
}

std::string PngExif(const ReadAt& read) {
  std::uint64_t at = 8;
  for (int i = 0; i < kMostChunks; ++i) {
    const std::string chunk = read(at, 8);
    if (chunk.size() < 8 || chunk.compare(4, 4, "IEND") == 0) return {};
    const std::uint32_t length = Read(chunk, 0, 4, false);
    if (chunk.compare(4, 4, "eXIf") == 0) {
      return length <= kMostExif ? read(at + 8, length) : std::string();
    }
    at += 12 + std::uint64_t{length};
  }
  return {};
}

std::string WebpExif(const ReadAt& read) {
  std::uint64_t at = 12;
  for (int i = 0; i < kMostChunks; ++i) {
    const std::string chunk = read(at, 8);
    if (chunk.size() < 8) return {};
    const std::uint32_t length = Read(chunk, 4, 4, true);
    if (chunk.compare(0, 4, "EXIF") == 0) {
      if (length > kMostExif) return {};
      std::string block = read(at + 8, length);
      // Some writers keep the JPEG segment's "Exif\0\0" before the TIFF header.
      if (block.compare(0, 6, std::string("Exif\0\0", 6)) == 0) block.erase(0, 6);
      return block;
    }
    at += 8 + std::uint64_t{length} + (length & 1);
  }
  return {};
}

// The boxes of an ISO base media file (HEIF, AVIF) from `from` to `to`: each box's type, where
// its content starts and where it ends. Stops at the first box that does not fit.
struct Box {
  std::string type;
  std::uint64_t content = 0, end = 0;
};

std::vector<Box> BoxesOf(const ReadAt& read, std::uint64_t from, std::uint64_t to) {
  std::vector<Box> boxes;
  for (std::uint64_t at = from; at + 8 <= to && boxes.size() < 4096;) {
    const std::string head = read(at, 16);
    if (head.size() < 8) break;
    std::uint64_t size = Read(head, 0, 4, false), header = 8;
    if (size == 1) {
      if (head.size() < 16) break;
      size = std::uint64_t{Read(head, 8, 4, false)} << 32 | Read(head, 12, 4, false);
      header = 16;
    } else if (size == 0) {
      size = to - at;
    }
    if (size < header || size > to - at) break;
    boxes.push_back({head.substr(4, 4), at + header, at + size});
    at += size;
  }
  return boxes;
}

// A big-endian number of `bytes` (0, 4 or 8; 16-bit and 32-bit fields too) from `data` at `at`,
// moving `at` past it; false past the end.
bool Field(const std::string& data, std::size_t& at, int bytes, std::uint64_t& value) {
  value = 0;
  if (at + static_cast<std::size_t>(bytes) > data.size()) return false;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(data[at++]);
  return true;
}

// An Exif box's or item's content: where the TIFF header sits in what follows, then the block.
std::string AfterTiffOffset(const std::string& content) {
  if (content.size() < 4) return {};
  const std::uint32_t offset = Read(content, 0, 4, false);
  return offset < content.size() - 4 ? content.substr(4 + offset) : std::string();
}

// A JPEG XL container's Exif box, or the same box compressed with Brotli ("brob", which the
// encoder writes for the Exif of a JPEG it recompresses).
std::string JxlExif(const ReadAt& read) {
  for (const Box& box : BoxesOf(read, 0, std::numeric_limits<std::uint64_t>::max())) {
    const std::uint64_t length = std::min<std::uint64_t>(box.end - box.content, kMostExif);
    if (box.type == "Exif") return AfterTiffOffset(read(box.content, length));
    if (box.type != "brob" || length <= 4) continue;
    const std::string compressed = read(box.content, length);
    if (compressed.compare(0, 4, "Exif") != 0) continue;
    std::string content(kMostExif, '\0');
    std::size_t size = content.size();
    if (BrotliDecoderDecompress(compressed.size() - 4,
                                reinterpret_cast<const std::uint8_t*>(compressed.data()) + 4, &size,
                                reinterpret_cast<std::uint8_t*>(content.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      return {};
    }
    content.resize(size);
    return AfterTiffOffset(content);
  }
  return {};
}

// The Exif item of a HEIF or AVIF file: the item whose type is "Exif" in the meta box's item
// information, read from the file where its location says (one extent in the file).
std::string HeifExif(const ReadAt& read) {
  Box meta;
  for (const Box& box : BoxesOf(read, 0, std::numeric_limits<std::uint64_t>::max())) {
    if (box.type == "meta") meta = box;
  }
  if (meta.type.empty() || meta.end - meta.content > kMostExif) return {};
  // A full box: its version and flags come first.
  std::uint64_t exifItem = 0;
  bool found = false;
  std::string locations;
  for (const Box& box : BoxesOf(read, meta.content + 4, meta.end)) {
    if (box.type == "iinf") {
      const std::string info = read(box.content, 8);
      if (info.empty()) return {};
      const std::uint64_t first = box.content + 4 + (info[0] == 0 ? 2 : 4);
      for (const Box& entry : BoxesOf(read, first, box.end)) {
        if (entry.type != "infe") continue;
        const std::string e = read(entry.content, 16);
        std::size_t at = 4;
        std::uint64_t id = 0, protection = 0;
        if (e.empty() || e[0] < 2 || !Field(e, at, e[0] == 2 ? 2 : 4, id) ||
            !Field(e, at, 2, protection) || at + 4 > e.size()) {
          continue;
        }
        if (e.compare(at, 4, "Exif") == 0) {
          exifItem = id;
          found = true;
        }
      }
    } else if (box.type == "iloc") {
      locations = read(box.content, static_cast<std::size_t>(box.end - box.content));
    }
  }
  if (!found || locations.size() < 8) return {};
  const int version = static_cast<unsigned char>(locations[0]);
  const int offsetSize = static_cast<unsigned char>(locations[4]) >> 4;
  const int lengthSize = static_cast<unsigned char>(locations[4]) & 15;
  const int baseSize = static_cast<unsigned char>(locations[5]) >> 4;
  const int indexSize = version == 1 || version == 2 ? locations[5] & 15 : 0;
  const auto sized = [](int n) { return n == 0 || n == 4 || n == 8; };
  if (version > 2 || !sized(offsetSize) || !sized(lengthSize) || !sized(baseSize) ||
      !sized(indexSize)) {
    return {};
  }
  std::size_t at = 6;
  std::uint64_t count = 0;
  if (!Field(locations, at, version < 2 ? 2 : 4, count)) return {};
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t id = 0, method = 0, reference = 0, base = 0, extents = 0;
    if (!Field(locations, at, version < 2 ? 2 : 4, id)) return {};
    if (version >= 1 && !Field(locations, at, 2, method)) return {};
    if (!Field(locations, at, 2, reference) || !Field(locations, at, baseSize, base) ||
        !Field(locations, at, 2, extents)) {
      return {};
    }
    std::uint64_t offset = 0, length = 0, index = 0;
    for (std::uint64_t k = 0; k < extents; ++k) {
      if (!Field(locations, at, indexSize, index) || !Field(locations, at, offsetSize, offset) ||
          !Field(locations, at, lengthSize, length)) {
        return {};
      }
    }
    if (id != exifItem) continue;
    // Only an item in one piece of the file itself.
    if ((method & 15) != 0 || reference != 0 || extents != 1 || length < 4 || length > kMostExif) {
      return {};
    }
    return AfterTiffOffset(read(base + offset, static_cast<std::size_t>(length)));
  }
  return {};
}

// "YYYY:MM:DD HH:MM..." of a picture's Exif DateTimeOriginal (else DateTime), or "".
std::string ExifDate(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const ReadAt read = InFile(file);
  const std::string magic = read(0, 12);
  const auto starts = [&](const std::string& bytes) {
    return magic.compare(0, bytes.size(), bytes) == 0;
  };
  std::string block;
  if (starts("\xFF\xD8")) {
    block = JpegExif(read);
  } else if (starts("II*" + std::string(1, '\0')) || starts(std::string("MM\0*", 4))) {
    return DateOfTiff(read);  // a TIFF file is the structure itself
  } else if (starts("\x89PNG\r\n\x1A\n")) {
    block = PngExif(read);
  } else if (starts("RIFF") && magic.size() == 12 && magic.compare(8, 4, "WEBP") == 0) {
    block = WebpExif(read);
  } else if (starts(std::string("\0\0\0\x0CJXL \r\n\x87\n", 12))) {
    block = JxlExif(read);
  } else if (magic.size() == 12 && magic.compare(4, 4, "ftyp") == 0) {
    block = HeifExif(read);
  }
  return block.empty() ? std::string() : DateOfTiff(InMemory(block));
}

// The lines of a template, each still to be filled in: a title's strip takes as many rows
// whichever picture's facts fill it.
std::vector<std::string> TemplateLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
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

std::string FillTemplate(const std::string& text, const CaptionFacts& facts) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
      continue;
    }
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
    i = end;
  }
  return out;
}

std::string PictureDate(const std::string& path) {
  std::string exif = ExifDate(path);
  if (exif.size() >= 16 && exif[4] == ':' && exif[7] == ':') {
    exif[4] = exif[7] = '-';
    return exif.substr(0, 16);
  }
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) return {};
  std::tm local{};
  if (!localtime_r(&facts.st_mtime, &local)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string CaptionFontNote(const CaptionChoices& choices) {
  if (choices.font.empty() || !choices.AnyText()) return {};
  const text::Typesetter typesetter(choices.font, choices.size);
  if (typesetter.FamilyFound()) return {};
  return "no font family \"" + choices.font + "\" is installed; the captions use \"" +
         typesetter.FamilyUsed() + "\"";
}

std::optional<CaptionPlace> ParseCaptionPlace(const std::string& text) {
  if (text == "below") return CaptionPlace::kBelow;
  if (text == "above") return CaptionPlace::kAbove;
  return std::nullopt;
}

std::string CaptionPlaceName(CaptionPlace place) {
  return place == CaptionPlace::kAbove ? "above" : "below";
}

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
    if (!probe.info) continue;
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
  if (choices.number) others.push_back("0123456789");
  for (const std::string* line : {&choices.title, &choices.footer}) {
    if (!line->empty()) others.push_back(FillTemplate(*line, {}));
  }
  for (const std::string& other : others) {
    const text::ShapedLine shaped = typesetter.Shape(other);
    ascent = std::max(ascent, shaped.ascent);
    descent = std::max(descent, shaped.descent);
  }
  layout.ascent = ascent;
  layout.lineHeight = ascent + descent;
  layout.padding = std::max(2, choices.size / 4);
  if (layout.lineHeight > 0) {
    const auto strip = [&](const std::string& text) {
      return text.empty()
                 ? 0
                 : static_cast<std::int32_t>(TemplateLines(text).size()) * layout.lineHeight +
                       2 * layout.padding;
    };
    layout.titleHeight = strip(choices.title);
    layout.footerHeight = strip(choices.footer);
  }
  if (mostLines == 0) return layout;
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
      first = 0;
    }
    // Line by line, so that the strip keeps its planned rows whatever a field holds.
    std::vector<std::string> lines;
    for (const std::string& line : TemplateLines(text)) {
      std::string filled = FillTemplate(line, facts);
      std::replace(filled.begin(), filled.end(), '\n', ' ');
      lines.push_back(std::move(filled));
    }
    if (head) {
      for (PlannedItem& item : plan.items) {
        if (item.placed && item.canvas == canvasIndex) item.y += strip;
      }
      for (PlannedRect& block : canvas.background) block.y += strip;
      for (PlannedCaption& box : plan.captions.boxes) {
        if (box.canvas == canvasIndex) box.y += strip;
      }
    }
    const std::int32_t top = head ? 0 : canvas.height;
    canvas.background.push_back({0, top, canvas.width, strip});
    canvas.height += strip;
    PlannedCaption box;
    box.item = first;
    box.canvas = canvasIndex;
    box.y = top + layout.padding;
    box.width = canvas.width;
    for (const std::string& line : lines) {
      box.lines.push_back(typesetter.Shorten(line, canvas.width - 2 * layout.padding));
    }
    plan.captions.boxes.push_back(std::move(box));
  }
}

}  // namespace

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
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const auto ca = plan.items[a].canvas, cb = plan.items[b].canvas;
      return ca != cb ? ca < cb : edges[a].top < edges[b].top;
    });
    for (std::size_t start = 0; start < order.size();) {
      std::size_t end = start + 1;
      Edges row = edges[order[start]];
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
  for (std::size_t i = 0; i < plan.items.size() && i < layout.lines.size(); ++i) {
    const PlannedItem& item = plan.items[i];
    if (!captioned || !item.placed || layout.lines[i].empty()) continue;
    PlannedCaption caption;
    caption.item = i;
    caption.canvas = item.canvas;
    caption.x = item.x - decorations.border;
    caption.width = item.width + 2 * decorations.border;
    const std::int32_t top = edges[i].top, bottom = edges[i].bottom;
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
      if (plate.width + inset > item.width || layout.lineHeight + inset > item.height) continue;
      drawing.boxes.push_back(std::move(plate));
    }
  }
  PlaceStrips(plan, layout, choices.title, true, typesetter);
  PlaceStrips(plan, layout, choices.footer, false, typesetter);
}

}  // namespace jx
