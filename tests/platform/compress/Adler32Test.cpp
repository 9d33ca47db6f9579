#include "platform/compress/Adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace jx::test {
namespace {

// Against zlib's own checksum: short and long runs, around the vector groups and the runs
// between reductions, all bytes 255 (the sums' largest), and checksums continued from any
// value, the largest included.
TEST(Adler32, GivesZlibsNumberForAnyBytesAndStart) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> noise(1 << 20), full(1 << 20, 255);
  for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(random());
  const std::size_t sizes[] = {0,    1,    31,   32,    33,    63,    64,     100,    5535,
                               5536, 5552, 5553, 11072, 11104, 65536, 262144, 1 << 20};
  const std::uint32_t starts[] = {1, 0, 0xFFF0FFF0u, 0x12345678u % 65521u + (777u << 16)};
  for (const auto* bytes : {&noise, &full}) {
    for (const std::size_t size : sizes) {
      for (const std::uint32_t start : starts) {
        for (std::size_t offset : {std::size_t{0}, std::size_t{3}}) {
          if (size + offset > bytes->size()) offset = 0;
          const std::uint8_t* data = bytes->data() + offset;
          const auto expected = static_cast<std::uint32_t>(adler32_z(start, data, size));
          EXPECT_EQ(platform::Adler32(start, data, size), expected)
              << "size " << size << ", start " << start << ", 255s " << (bytes == &full);
        }
      }
    }
  }
}

}  // namespace
}  // namespace jx::test
