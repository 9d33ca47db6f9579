#pragma once
#include <cstdint>
#include <vector>

#include "platform/picture/ByteSource.h"

namespace jx::platform {

// What the order of a HEIF file's properties says of its primary image, read from the file's
// 'meta' box alone. libheif 1.15 sizes its handle by taking the properties in the order the
// file lists them, so that a quarter turn ('irot' of 90 or 270 degrees) listed before the
// stored size ('ispe') is lost; it decodes the turn all the same. Its own writer lists the
// turn first and stores the size after the turn, which its handle then gets right; early AVIF
// writers listed the turn first too but stored the size before the turn, which the handle gets
// wrong. Which of the two a file is cannot be told from its boxes.
struct HeifShape {
  bool read = false;  // false for boxes that cannot be read: nothing is known
  // An odd number of quarter turns listed before the size: the decoded picture may have the
  // handle's sides swapped.
  bool turnedBeforeSize = false;
  // The primary image's stored size ('ispe', before any turn or crop); 0 when it has none.
  std::uint32_t storedWidth = 0, storedHeight = 0;
  // The primary image is coded in AV1 ('av1C'): the configuration's OBUs (its sequence header,
  // which gives the size the stream decodes to), empty when the file stores none.
  bool av1 = false;
  std::vector<std::uint8_t> av1Obus;
};

// Reads from `start` of `source` on; the source's position is left anywhere.
HeifShape ReadHeifShape(ByteSource& source, std::uint64_t start);

}  // namespace jx::platform
