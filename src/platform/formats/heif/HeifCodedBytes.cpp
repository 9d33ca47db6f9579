#include "platform/formats/heif/HeifCodedBytes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/picture/ByteSource.h"

namespace jx::platform {

namespace {

constexpr std::uint32_t Type(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// The metadata is read whole; a larger one is not followed.
constexpr std::uint64_t kMaxMetaBytes = 64 << 20;
// Extents of the primary image's items taken; more are no picture's (and are counted as none).
constexpr std::size_t kMaxExtents = 1 << 20;

struct Range {
  std::uint64_t begin = 0, end = 0;
};

// Big-endian fields from a block of memory; reading past its end leaves it failed.
class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Read(unsigned bytes) {
    if (bytes > size_ - at_) {
      failed_ = true;
      at_ = size_;
      return 0;
    }
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = v << 8 | data_[at_ + i];
    at_ += bytes;
    return v;
  }
  void Skip(std::uint64_t bytes) {
    if (bytes > size_ - at_) {
      failed_ = true;
      at_ = size_;
      return;
    }
    at_ += static_cast<std::size_t>(bytes);
  }
  std::size_t At() const { return at_; }
  std::size_t Left() const { return size_ - at_; }
  bool Failed() const { return failed_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// A box in the metadata: its type and payload (after the header).
struct Child {
  std::uint32_t type = 0;
  std::size_t payload = 0, size = 0;
};

// The boxes in [begin, end) of `meta`; nullopt when one does not fit.
std::optional<std::vector<Child>> Children(const std::vector<std::uint8_t>& meta, std::size_t begin,
                                           std::size_t end) {
  std::vector<Child> children;
  std::size_t at = begin;
  while (at < end) {
    Fields f(meta.data() + at, end - at);
    std::uint64_t size = f.Read(4);
    const auto type = static_cast<std::uint32_t>(f.Read(4));
    if (size == 1) size = f.Read(8);
    if (size == 0) size = end - at;
    if (f.Failed() || size < f.At() || size > end - at) return std::nullopt;
    children.push_back({type, at + f.At(), static_cast<std::size_t>(size) - f.At()});
    at += static_cast<std::size_t>(size);
  }
  return children;
}

struct Meta {
  std::uint64_t begin = 0, end = 0;   // the whole box, in the file
  std::vector<std::uint8_t> payload;  // after its version and flags
  std::uint64_t payloadAt = 0;        // where payload[0] is in the file
};

// The top-level 'meta' box: where it lies (nullopt when there is none to be found), its
// payload when it is small enough to read.
std::optional<Meta> FindMeta(ByteSource& source, std::uint64_t start, bool& readable) {
  const std::uint64_t end = source.Size();
  std::uint64_t at = start;
  while (at < end && end - at >= 8) {
    std::uint8_t head[16];
    if (!source.Seek(at) || source.Read(head, 8) != 8) return std::nullopt;
    Fields f(head, 8);
    std::uint64_t size = f.Read(4);
    const auto type = static_cast<std::uint32_t>(f.Read(4));
    std::uint64_t header = 8;
    if (size == 1) {
      if (end - at < 16 || source.Read(head + 8, 8) != 8) return std::nullopt;
      size = Fields(head + 8, 8).Read(8);
      header = 16;
    }
    if (size == 0) size = end - at;
    if (size < header || size > end - at) return std::nullopt;
    if (type == Type("meta")) {
      Meta meta;
      meta.begin = at;
      meta.end = at + size;
      readable = size - header >= 4 && size - header - 4 <= kMaxMetaBytes;
      if (!readable) return meta;
      meta.payloadAt = at + header + 4;
      meta.payload.resize(static_cast<std::size_t>(size - header - 4));
      if (!source.Seek(meta.payloadAt) ||
          source.Read(meta.payload.data(), meta.payload.size()) != meta.payload.size()) {
        readable = false;
      }
      return meta;
    }
    at += size;
  }
  return std::nullopt;
}

// The 'dimg' references of an 'iref' box: each derived item and an item it is derived from.
// False when any of its references cannot be read (those that can are kept).
bool ReadDerivedFrom(const Meta& meta, const Child& iref,
                     std::multimap<std::uint64_t, std::uint64_t>& derivedFrom) {
  Fields f(meta.payload.data() + iref.payload, iref.size);
  const auto version = f.Read(1);
  f.Skip(3);
  if (f.Failed()) return false;
  const unsigned idBytes = version == 0 ? 2 : 4;
  const auto references = Children(meta.payload, iref.payload + 4, iref.payload + iref.size);
  if (!references) return false;
  bool readable = true;
  for (const Child& r : *references) {
    if (r.type != Type("dimg")) continue;
    Fields rf(meta.payload.data() + r.payload, r.size);
    const std::uint64_t from = rf.Read(idBytes);
    const std::uint64_t count = rf.Read(2);
    for (std::uint64_t i = 0; i < count && !rf.Failed(); ++i) {
      derivedFrom.emplace(from, rf.Read(idBytes));
    }
    readable = readable && !rf.Failed();
  }
  return readable;
}

// The items the primary image is made from: itself, and every item reached from it through
// 'dimg' references.
std::set<std::uint64_t> Sources(std::uint64_t primary,
                                const std::multimap<std::uint64_t, std::uint64_t>& derivedFrom) {
  std::set<std::uint64_t> items{primary};
  std::vector<std::uint64_t> next{primary};
  while (!next.empty()) {
    const std::uint64_t item = next.back();
    next.pop_back();
    const auto [first, last] = derivedFrom.equal_range(item);
    for (auto it = first; it != last; ++it) {
      if (items.insert(it->second).second) next.push_back(it->second);
    }
  }
  return items;
}

// The ranges of the file the items' data takes, from 'iloc'. nullopt when it cannot be read.
std::optional<std::vector<Range>> ItemRanges(Fields f, const std::set<std::uint64_t>& items,
                                             Range idat, std::uint64_t start,
                                             std::uint64_t fileEnd) {
  const auto version = f.Read(1);
  f.Skip(3);
  const auto sizes = f.Read(2);
  const unsigned offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15;
  const unsigned baseSize = (sizes >> 4) & 15;
  const unsigned indexSize = version >= 1 ? sizes & 15 : 0;
  for (const unsigned s : {offsetSize, lengthSize, baseSize, indexSize}) {
    if (s != 0 && s != 4 && s != 8) return std::nullopt;
  }
  if (version > 2) return std::nullopt;
  const std::uint64_t count = f.Read(version < 2 ? 2 : 4);
  std::vector<Range> ranges;
  std::size_t extents = 0;
  for (std::uint64_t i = 0; i < count && !f.Failed(); ++i) {
    const std::uint64_t id = f.Read(version < 2 ? 2 : 4);
    const std::uint64_t method = version >= 1 ? f.Read(2) & 15 : 0;
    const std::uint64_t dataReference = f.Read(2);
    const std::uint64_t base = f.Read(baseSize);
    const std::uint64_t extentCount = f.Read(2);
    const std::uint64_t entryBytes = indexSize + offsetSize + lengthSize;
    if (items.count(id) == 0) {
      f.Skip(extentCount * entryBytes);
      continue;
    }
    for (std::uint64_t e = 0; e < extentCount && !f.Failed(); ++e) {
      f.Skip(indexSize);
      const std::uint64_t offset = f.Read(offsetSize);
      const std::uint64_t length = f.Read(lengthSize);
      if (++extents > kMaxExtents) return std::vector<Range>{};
      // Data in other files (a data reference) or in other items (method 2) is none of this
      // file's.
      if (dataReference != 0 || method > 1) continue;
      // Offsets count from the file's start (method 0) or the 'idat' payload (method 1); a
      // length of 0 goes to the end.
      const std::uint64_t from = method == 0 ? start : idat.begin;
      const std::uint64_t to = method == 0 ? fileEnd : idat.end;
      if (base > to - from || offset > to - from - base) continue;
      const std::uint64_t begin = from + base + offset;
      const std::uint64_t end = length == 0 || length > to - begin ? to : begin + length;
      ranges.push_back({begin, end});
    }
  }
  if (f.Failed()) return std::nullopt;
  return ranges;
}

std::optional<std::uint64_t> CodedBytes(const Meta& meta, std::uint64_t start,
                                        std::uint64_t fileEnd) {
  const auto children = Children(meta.payload, 0, meta.payload.size());
  if (!children) return std::nullopt;
  std::optional<std::uint64_t> primary;
  const Child* iloc = nullptr;
  std::multimap<std::uint64_t, std::uint64_t> derivedFrom;
  Range idat;  // the payload of 'idat', in the file
  for (const Child& c : *children) {
    Fields f(meta.payload.data() + c.payload, c.size);
    if (c.type == Type("pitm")) {
      const auto version = f.Read(1);
      f.Skip(3);
      primary = f.Read(version == 0 ? 2 : 4);
      if (f.Failed()) return std::nullopt;
    } else if (c.type == Type("iloc")) {
      iloc = &c;
    } else if (c.type == Type("idat")) {
      idat = {meta.payloadAt + c.payload, meta.payloadAt + c.payload + c.size};
    } else if (c.type == Type("iref")) {
      if (!ReadDerivedFrom(meta, c, derivedFrom)) return std::nullopt;
    }
  }
  if (!primary || iloc == nullptr) return std::nullopt;
  auto ranges = ItemRanges(Fields(meta.payload.data() + iloc->payload, iloc->size),
                           Sources(*primary, derivedFrom), idat, start, fileEnd);
  if (!ranges) return std::nullopt;

  // The metadata is no coded data, but for its 'idat'.
  std::vector<Range> kept;
  for (const Range& r : *ranges) {
    const bool inIdat = idat.begin < idat.end && r.begin >= idat.begin && r.end <= idat.end;
    if (inIdat || r.end <= meta.begin || r.begin >= meta.end) {
      kept.push_back(r);
      continue;
    }
    if (r.begin < meta.begin) kept.push_back({r.begin, meta.begin});
    if (r.end > meta.end) kept.push_back({meta.end, r.end});
  }
  std::sort(kept.begin(), kept.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::uint64_t total = 0, covered = 0;  // covered: the end of the ranges counted so far
  for (const Range& r : kept) {
    const std::uint64_t begin = std::max(r.begin, covered);
    if (r.end > begin) total += r.end - begin;
    covered = std::max(covered, r.end);
  }
  return total;
}

// Every item 'iinf' names, with its type (entries of version 2 and 3 name one).
std::map<std::uint64_t, std::uint32_t> ItemTypes(const Meta& meta, const Child& iinf) {
  std::map<std::uint64_t, std::uint32_t> types;
  Fields f(meta.payload.data() + iinf.payload, iinf.size);
  const auto version = f.Read(1);
  f.Skip(3);
  f.Skip(version == 0 ? 2 : 4);  // the entry count: the boxes say it
  if (f.Failed()) return types;
  const auto entries = Children(meta.payload, iinf.payload + f.At(), iinf.payload + iinf.size);
  if (!entries) return types;
  for (const Child& e : *entries) {
    if (e.type != Type("infe")) continue;
    Fields ef(meta.payload.data() + e.payload, e.size);
    const auto entryVersion = ef.Read(1);
    ef.Skip(3);
    if (entryVersion < 2) continue;
    const std::uint64_t id = ef.Read(entryVersion == 2 ? 2 : 4);
    ef.Skip(2);  // protection index
    const auto type = static_cast<std::uint32_t>(ef.Read(4));
    if (!ef.Failed()) types.emplace(id, type);
  }
  return types;
}

// The type of item `item` from 'iinf'; 0 when none.
std::uint32_t ItemType(const Meta& meta, const Child& iinf, std::uint64_t item) {
  const auto types = ItemTypes(meta, iinf);
  const auto found = types.find(item);
  return found == types.end() ? 0 : found->second;
}

}  // namespace

std::optional<HeifCanvas> HeifCanvasSize(ByteSource& source, std::uint64_t start) {
  const std::uint64_t position = source.Position();
  const std::uint64_t fileEnd = source.Size();
  bool readable = false;
  const std::optional<Meta> meta = FindMeta(source, start, readable);
  std::optional<HeifCanvas> grid;
  const auto children =
      meta && readable ? Children(meta->payload, 0, meta->payload.size()) : std::nullopt;
  if (children) {
    std::uint64_t primary = 0;
    bool hasPrimary = false;
    const Child* iloc = nullptr;
    const Child* iinf = nullptr;
    Range idat;
    for (const Child& c : *children) {
      if (c.type == Type("pitm")) {
        Fields f(meta->payload.data() + c.payload, c.size);
        const auto version = f.Read(1);
        f.Skip(3);
        primary = f.Read(version == 0 ? 2 : 4);
        hasPrimary = !f.Failed();
      } else if (c.type == Type("iloc")) {
        iloc = &c;
      } else if (c.type == Type("iinf")) {
        iinf = &c;
      } else if (c.type == Type("idat")) {
        idat = {meta->payloadAt + c.payload, meta->payloadAt + c.payload + c.size};
      }
    }
    const std::uint32_t type =
        hasPrimary && iloc != nullptr && iinf != nullptr ? ItemType(*meta, *iinf, primary) : 0;
    if (type == Type("grid") || type == Type("iovl")) {
      // libheif reads an extent in 'idat' on past the box's end, as far as the file goes: so
      // is it read here.
      const Range idatOn{idat.begin, idat.begin < idat.end ? fileEnd : idat.end};
      const auto ranges = ItemRanges(Fields(meta->payload.data() + iloc->payload, iloc->size),
                                     {primary}, idatOn, start, fileEnd);
      // Version and flags, then for a grid its rows and columns less one, for an overlay its
      // four 16-bit fill values; then the output's sides in 16 bits, or in 32 when the flags'
      // lowest bit is set. The item's extents in order.
      std::uint8_t head[18] = {};
      std::size_t have = 0;
      for (const Range& r : ranges ? *ranges : std::vector<Range>{}) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head - have, r.end - r.begin));
        if (take == 0 || !source.Seek(r.begin) || source.Read(head + have, take) != take) break;
        have += take;
        if (have == sizeof head) break;
      }
      const std::size_t sidesAt = type == Type("grid") ? 4 : 10;
      const bool wide = have >= 2 && (head[1] & 1) != 0;
      if (have >= sidesAt + (wide ? 8u : 4u)) {
        Fields f(head + sidesAt, have - sidesAt);
        const std::uint64_t width = f.Read(wide ? 4 : 2);
        const std::uint64_t height = f.Read(wide ? 4 : 2);
        grid = HeifCanvas{width, height};
      }
    }
  }
  source.Seek(position);
  return grid;
}

std::uint64_t HeifCodedBytes(ByteSource& source, std::uint64_t start) {
  const std::uint64_t position = source.Position();
  const std::uint64_t fileEnd = source.Size();
  const std::uint64_t all = fileEnd > start ? fileEnd - start : 0;
  bool readable = false;
  const std::optional<Meta> meta = FindMeta(source, start, readable);
  std::uint64_t bytes = all;
  if (meta) {
    bytes = all - (meta->end - meta->begin);
    if (readable) {
      if (const auto coded = CodedBytes(*meta, start, fileEnd)) bytes = *coded;
    }
  }
  source.Seek(position);
  return bytes;
}

HeifDerivation ReadHeifDerivation(ByteSource& source, std::uint64_t start) {
  const std::uint64_t position = source.Position();
  bool readable = false;
  const std::optional<Meta> meta = FindMeta(source, start, readable);
  source.Seek(position);
  const auto children =
      meta && readable ? Children(meta->payload, 0, meta->payload.size()) : std::nullopt;
  if (!children) return {};  // libheif refuses what cannot be read
  std::optional<std::uint64_t> primary;
  const Child* iinf = nullptr;
  std::multimap<std::uint64_t, std::uint64_t> derivedFrom;
  bool unreadable = false;  // references that cannot be followed
  for (const Child& c : *children) {
    Fields f(meta->payload.data() + c.payload, c.size);
    if (c.type == Type("pitm")) {
      const auto version = f.Read(1);
      f.Skip(3);
      primary = f.Read(version == 0 ? 2 : 4);
      if (f.Failed()) return {};
    } else if (c.type == Type("iinf")) {
      iinf = &c;
    } else if (c.type == Type("iref")) {
      if (!ReadDerivedFrom(*meta, c, derivedFrom)) unreadable = true;
    }
  }
  if (!primary || iinf == nullptr) return {};
  const std::map<std::uint64_t, std::uint32_t> types = ItemTypes(*meta, *iinf);
  // The kinds of image item libheif 1.15 decodes; an input of any other kind, or none, it looks
  // up and asserts on.
  const auto image = [&](std::uint64_t item) {
    const auto found = types.find(item);
    if (found == types.end()) return false;
    for (const std::uint32_t kind :
         {Type("hvc1"), Type("av01"), Type("grid"), Type("iovl"), Type("iden"), Type("jpeg")}) {
      if (found->second == kind) return true;
    }
    return false;
  };
  HeifDerivation result;
  const auto type = types.find(*primary);
  result.derived =
      type != types.end() && (type->second == Type("grid") || type->second == Type("iovl") ||
                              type->second == Type("iden"));
  const std::set<std::uint64_t> sources = Sources(*primary, derivedFrom);
  if (result.derived && (unreadable || sources.size() < 2)) result.complete = false;
  for (const std::uint64_t item : sources) {
    if (item != *primary && !image(item)) result.complete = false;
  }
  return result;
}

}  // namespace jx::platform
