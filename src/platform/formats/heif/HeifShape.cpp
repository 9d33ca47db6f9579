/*
 * Walks the nested boxes of a HEIF file by their lengths, without decoding any picture data, and
 * reports what the primary item's property list says. ReadHeifShape finds the top-level 'meta'
 * box, then gathers from its children the primary item's number, the properties in file order and
 * the places of the 'ipma' boxes. Only then does it go through those 'ipma' boxes for the primary
 * item's entry and resolve its indices against the gathered properties. Boxes does the bounds
 * checks and the reading; a failure it reports either ends a walk or makes the result a default
 * HeifShape, whose `read` is false.
 */
#include "platform/formats/heif/HeifShape.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace jx::platform {

namespace {

// Properties past this index cannot be referred to (indices have 15 bits).
constexpr std::size_t kMaxProperties = 32768;
// A sequence header takes a few dozen bytes; larger configurations are not read.
constexpr std::uint64_t kMaxAv1Config = 4096;

// Offsets are absolute positions in the source and `end` is one past the last byte. `type` has no
// terminating zero, so it is compared by memcmp.
struct Box {
  char type[4];
  std::uint64_t body;  // where its contents start
  std::uint64_t end;
};

std::uint64_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

class Boxes {
 public:
  explicit Boxes(ByteSource& source) : source_(source) {}

  // The box at `at` within a parent ending at `end`; false when none fits there.
  bool At(std::uint64_t at, std::uint64_t end, Box& box) {
    std::uint8_t head[16];
    // `end < at` is tested first because the unsigned subtraction after it would otherwise wrap to
    // a huge room.
    if (end < at || end - at < 8 || !Read(at, head, 8)) return {};
    std::uint64_t size = BigEndian(head, 4);
    std::memcpy(box.type, head + 4, 4);
    box.body = at + 8;
    // A 32-bit size of 1 means that the real size follows the type in 64 bits; 0 means that the
    // box runs to its parent's end.
    if (size == 1) {
      if (end - at < 16 || !Read(at + 8, head + 8, 8)) return {};
      size = BigEndian(head + 8, 8);
      box.body = at + 16;
    } else if (size == 0) {
      size = end - at;
    }
    // The size counts the header too. Refusing less than the header makes every walk advance by at
    // least 8 bytes, and comparing with `end - at` keeps `at + size` from overflowing.
    if (size < box.body - at || size > end - at) return {};
    box.end = at + size;
    return true;
  }

  bool Read(std::uint64_t at, std::uint8_t* out, std::size_t count) {
    return source_.Seek(at) && source_.Read(out, count) == count;
  }

 private:
  ByteSource& source_;
};

bool Is(const Box& box, const char* type) {
  return std::memcmp(box.type, type, 4) == 0;
}

}  // namespace

HeifShape ReadHeifShape(ByteSource& source, std::uint64_t start) {
  Boxes boxes(source);
  const std::uint64_t fileEnd = source.Size();
  if (start > fileEnd) return {};
  Box meta{};
  bool found = false;
  // Once found, the step still sets `at`, but `!found` stops the loop before At can overwrite
  // `meta`.
  for (std::uint64_t at = start; !found && boxes.At(at, fileEnd, meta); at = meta.end) {
    found = Is(meta, "meta");
  }
  if (!found) return {};

  // The primary item, the kinds of property (the turn of each 'irot') and the ipma boxes.
  std::uint32_t primary = 0;
  bool havePrimary = false;
  struct Property {
    bool size = false;
    bool quarterTurn = false;
    std::uint32_t width = 0, height = 0;  // of 'ispe'
    bool av1 = false;
    Box box{};
  };
  std::vector<Property> properties;
  std::vector<Box> associations;
  Box child{};
  // 'meta' is a full box: its children start after 4 bytes of version and flags.
  for (std::uint64_t at = meta.body + 4; boxes.At(at, meta.end, child); at = child.end) {
    if (Is(child, "pitm")) {
      // A full box: version and flags, then the item's number in 16 bits (version 0) or 32.
      std::uint8_t body[8];
      const std::uint64_t size = child.end - child.body;
      if (size < 6 || !boxes.Read(child.body, body, 1)) return {};
      const int idBytes = body[0] == 0 ? 2 : 4;
      if (size < 4 + std::uint64_t(idBytes) ||
          !boxes.Read(child.body, body, 4 + std::size_t(idBytes))) {
        return {};
      }
      primary = static_cast<std::uint32_t>(BigEndian(body + 4, idBytes));
      havePrimary = true;
    } else if (Is(child, "iprp")) {
      Box part{};
      for (std::uint64_t p = child.body; boxes.At(p, child.end, part); p = part.end) {
        if (Is(part, "ipma")) {
          // Kept for later, since an 'ipma' may come before the 'pitm' or 'ipco' it depends on.
          associations.push_back(part);
        } else if (Is(part, "ipco")) {
          Box property{};
          for (std::uint64_t q = part.body;
               properties.size() < kMaxProperties && boxes.At(q, part.end, property);
               q = property.end) {
            Property kind;
            kind.size = Is(property, "ispe");
            kind.av1 = Is(property, "av1C");
            kind.box = property;
            if (kind.size && property.end - property.body >= 12) {
              std::uint8_t sides[12];
              if (!boxes.Read(property.body, sides, 12)) return {};
              kind.width = static_cast<std::uint32_t>(BigEndian(sides + 4, 4));
              kind.height = static_cast<std::uint32_t>(BigEndian(sides + 8, 4));
            }
            if (Is(property, "irot") && property.end > property.body) {
              std::uint8_t angle = 0;
              if (!boxes.Read(property.body, &angle, 1)) return {};
              // The angle counts quarter turns: 1 and 3 swap the sides, 0 and 2 do not.
              kind.quarterTurn = (angle & 1) != 0;
            }
            // Properties of every kind are kept, since associations refer to them by position.
            properties.push_back(kind);
          }
        }
      }
    }
  }
  if (!havePrimary) return {};

  // The primary item's associations.
  for (const Box& ipma : associations) {
    std::uint8_t head[8];
    if (ipma.end - ipma.body < 8 || !boxes.Read(ipma.body, head, 8)) return {};
    const bool longIds = head[0] >= 1;
    const bool longIndices = (head[3] & 1) != 0;
    std::uint64_t entries = BigEndian(head + 4, 4);
    std::uint64_t at = ipma.body + 8;
    // `entries` comes from the file, but each round uses up at least 3 bytes of the box or
    // returns, so the box's length bounds the loop.
    for (; entries > 0; --entries) {
      std::uint8_t entry[5];
      const int idBytes = longIds ? 4 : 2;
      if (ipma.end - at < std::uint64_t(idBytes) + 1 || !boxes.Read(at, entry, idBytes + 1)) {
        return {};
      }
      const std::uint64_t id = BigEndian(entry, idBytes);
      const int count = entry[idBytes];
      at += std::uint64_t(idBytes) + 1;
      const std::uint64_t listBytes = std::uint64_t(count) * (longIndices ? 2 : 1);
      if (ipma.end - at < listBytes) return {};
      if (id == primary) {
        std::array<std::uint8_t, 255 * 2> list{};
        if (!boxes.Read(at, list.data(), listBytes)) return {};
        HeifShape shape;
        shape.read = true;
        bool sized = false;
        for (int i = 0; i < count; ++i) {
          // The top bit is a flag, not part of the index: 0x83, or 0x8003 in the long form, refers
          // to property 3.
          const std::size_t index = longIndices ? BigEndian(&list[std::size_t(i) * 2], 2) & 0x7FFF
                                                : list[std::size_t(i)] & 0x7F;
          if (index == 0 || index > properties.size()) continue;
          const Property& p = properties[index - 1];
          if (p.size && !sized) {
            sized = true;
            shape.storedWidth = p.width;
            shape.storedHeight = p.height;
          }
          // Each quarter turn flips the flag, so two cancel out. Turns after the first 'ispe' no
          // longer count.
          if (!sized) shape.turnedBeforeSize = shape.turnedBeforeSize != p.quarterTurn;
          if (p.av1 && !shape.av1) {
            // Four bytes of flags and depths, then the OBUs.
            shape.av1 = true;
            const std::uint64_t bytes = p.box.end - p.box.body;
            if (bytes > 4 && bytes - 4 <= kMaxAv1Config) {
              shape.av1Obus.resize(static_cast<std::size_t>(bytes - 4));
              if (!boxes.Read(p.box.body + 4, shape.av1Obus.data(), shape.av1Obus.size())) {
                // `av1` stays true here; only the configuration is given up.
                shape.av1Obus.clear();
              }
            }
          }
        }
        return shape;
      }
      at += listBytes;
    }
  }
  return {};
}

}  // namespace jx::platform
