#pragma once
// One libFuzzer target per picture reader: the probe and the whole decode of arbitrary bytes
// must either succeed or find the data invalid. Anything else (a crash, a sanitizer report, an
// uncaught error, a hang) is a finding; its input is kept as a test fixture.
#include <cstddef>
#include <cstdint>

#include "platform/picture/PictureReader.h"

namespace jx::fuzz {

template <typename Reader>
int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
  // A smaller pixel limit than the program's keeps each run fast; the limit is a parameter.
  const platform::ReadLimits limits{64 << 20};
  {
    platform::MemorySource source(data, size);
    try {
      Reader(source, limits).ReadInfo();
    } catch (const platform::InvalidPictureData&) {
    }
  }
  {
    platform::MemorySource source(data, size);
    try {
      Reader(source, limits).ReadPicture();
    } catch (const platform::InvalidPictureData&) {
    }
  }
  return 0;
}

}  // namespace jx::fuzz
