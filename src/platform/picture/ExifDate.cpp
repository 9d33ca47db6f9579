#include "platform/picture/ExifDate.h"

#include <brotli/decode.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace jx::platform {

namespace {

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
    // Four bytes or fewer would stand in the entry itself; a date never does.
    const std::string value =
        read(Read(entries, entry + 8, 4, little), std::min<std::size_t>(n, 19));
    return value.size() >= 16 ? value : std::string();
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
    // Fill bytes, and markers that stand alone without a length.
    if (marker == 0xFF || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xD9) return {};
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

// "YYYY:MM:DD HH:MM:SS" (or to the minute) as YYYYMMDDhhmmss; nothing for a date left blank or
// not of that form.
std::optional<std::int64_t> ParseExifDate(std::string text) {
  if (text.size() < 16) return std::nullopt;
  if (text.size() < 19) text = text.substr(0, 16) + ":00";  // to the minute only
  std::int64_t value = 0;
  for (std::size_t k = 0; k < 19; ++k) {
    const char c = text[k];
    if (k == 4 || k == 7 || k == 10 || k == 13 || k == 16) continue;  // the separators
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value / 10000000000 == 0 ? std::nullopt : std::optional<std::int64_t>(value);
}

std::optional<std::int64_t> DateOf(const ReadAt& read) {
  const std::string magic = read(0, 12);
  const auto starts = [&](const std::string& bytes) {
    return magic.compare(0, bytes.size(), bytes) == 0;
  };
  std::string block;
  if (starts("\xFF\xD8")) {
    block = JpegExif(read);
  } else if (starts("II*" + std::string(1, '\0')) || starts(std::string("MM\0*", 4))) {
    return ParseExifDate(DateOfTiff(read));  // a TIFF file is the structure itself
  } else if (starts("\x89PNG\r\n\x1A\n")) {
    block = PngExif(read);
  } else if (starts("RIFF") && magic.size() == 12 && magic.compare(8, 4, "WEBP") == 0) {
    block = WebpExif(read);
  } else if (starts(std::string("\0\0\0\x0CJXL \r\n\x87\n", 12))) {
    block = JxlExif(read);
  } else if (magic.size() == 12 && magic.compare(4, 4, "ftyp") == 0) {
    block = HeifExif(read);
  }
  if (block.empty()) return std::nullopt;
  return ParseExifDate(DateOfTiff(InMemory(block)));
}

}  // namespace

std::optional<std::int64_t> ExifDateTaken(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return DateOf(InFile(file));
}

std::optional<std::int64_t> ExifDateTaken(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  return DateOf(InMemory(bytes));
}

}  // namespace jx::platform
