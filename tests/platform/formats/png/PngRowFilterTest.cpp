#include "platform/formats/png/PngRowFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace jx::test {
namespace {

using platform::FilterPath;
using platform::FilterPathUsable;
using platform::FilterRowAdaptive;

// PNG's five filters and libpng's default choice among them, written out plainly: the filter
// whose bytes, read as signed, have the smallest sum of magnitudes; ties to the earlier one.
std::vector<std::uint8_t> ReferenceFilter(const std::vector<std::uint8_t>& row,
                                          const std::vector<std::uint8_t>& above, std::size_t bpp) {
  const std::size_t n = row.size();
  std::vector<std::vector<std::uint8_t>> out(5, std::vector<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const int x = row[i], b = above[i];
    const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? above[i - bpp] : 0;
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    const int values[5] = {x, x - a, x - b, x - (a + b) / 2, x - paeth};
    for (int f = 0; f < 5; ++f) out[f][i] = static_cast<std::uint8_t>(values[f]);
  }
  int best = 0;
  std::uint64_t bestSum = 0;
  for (int f = 0; f < 5; ++f) {
    std::uint64_t sum = 0;
    for (std::uint8_t v : out[f]) sum += v < 128 ? v : 256 - v;
    if (f == 0 || sum < bestSum) best = f, bestSum = sum;
  }
  std::vector<std::uint8_t> result(n + 1, static_cast<std::uint8_t>(best));
  std::copy(out[best].begin(), out[best].end(), result.begin() + 1);
  return result;
}

// Rows of the kinds that make each filter win, and ties: noise, noise at the ends of the
// range (where Paeth's distances are largest), flat rows, ramps across and down, planes, and
// rows equal to the one above.
std::vector<std::uint8_t> RowOf(int kind, std::size_t length, std::size_t bpp, std::mt19937& random,
                                const std::vector<std::uint8_t>& above) {
  std::vector<std::uint8_t> row(length);
  for (std::size_t i = 0; i < length; ++i) {
    switch (kind) {
      case 0:
        row[i] = static_cast<std::uint8_t>(random());
        break;
      case 1:
        row[i] = static_cast<std::uint8_t>(random() % 2 != 0 ? random() % 3 : 255 - random() % 3);
        break;
      case 2:
        row[i] = 200;
        break;
      case 3:
        row[i] = static_cast<std::uint8_t>(i * 3 + random() % 2);
        break;
      case 4:
        row[i] = static_cast<std::uint8_t>(above[i] + 1 + random() % 2);
        break;
      case 5: {
        // Near the plane through the neighbours, which Paeth predicts.
        const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? above[i - bpp] : 0;
        row[i] =
            static_cast<std::uint8_t>(std::clamp(a + above[i] - c + int(random() % 5) - 2, 0, 255));
        break;
      }
      default:
        row[i] = above[i];
        break;
    }
  }
  return row;
}

TEST(PngRowFilter, EveryPathChoosesAndWritesAsLibpngsRule) {
  std::vector<FilterPath> paths{FilterPath::kPortable};
  if (FilterPathUsable(FilterPath::kAvx2)) paths.push_back(FilterPath::kAvx2);
  std::mt19937 random(7);
  // Lengths around the vector code's groups of 32, and a row of a wide screenshot.
  const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 8, 31, 32, 33, 35, 36, 63, 64, 65, 100, 5760};
  for (const FilterPath path : paths) {
    for (std::size_t bpp = 1; bpp <= 8; ++bpp) {
      for (const std::size_t length : lengths) {
        std::vector<std::uint8_t> above(length, 0);  // the first row of a picture
        for (int step = 0; step < 14; ++step) {
          const std::vector<std::uint8_t> row = RowOf(step % 7, length, bpp, random, above);
          std::vector<std::uint8_t> out(length + 1, 0xA5);
          FilterRowAdaptive(row.data(), above.data(), length, bpp, out.data(), path);
          ASSERT_EQ(out, ReferenceFilter(row, above, bpp))
              << "path " << static_cast<int>(path) << ", bpp " << bpp << ", length " << length
              << ", row kind " << step % 7;
          above = row;
        }
      }
    }
  }
}

}  // namespace
}  // namespace jx::test
