/*
 * Builds small pictures in memory for the colour tests, reads them back as rows of Rgb values and
 * records progress calls, so that whole pictures and call sequences compare with ==. Pixels are
 * addressed by buffer row, three bytes each, and the other helpers go through PixelAt and SetPixel
 * or copy the buffer whole. The functions that make a picture hand its ownership to the caller.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "colour/Progress.h"
#include "imaging/cDIBSection.h"

namespace jx::test {

// A colour as red, green, blue.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// gtest finds this by argument-dependent lookup, so it must stay in Rgb's namespace for failures
// to show components.
inline void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

inline Rgb Grey(int v) {
  return Rgb{v, v, v};
}

// Pixel x of buffer row y (row 0 first in the buffer).
inline Rgb PixelAt(const cDIBSection& dib, int x, int y) {
  // Stepping by BytesPerScanLine instead of 3 * width skips any padding at the end of a row.
  const std::uint8_t* p =
      dib.DIBSectionBitsPtr() +
      static_cast<std::size_t>(y) * static_cast<std::size_t>(dib.BytesPerScanLine()) +
      3 * static_cast<std::size_t>(x);
  // The buffer stores blue, green, red, so red is the third byte.
  return Rgb{p[2], p[1], p[0]};
}

inline void SetPixel(cDIBSection& dib, int x, int y, Rgb c) {
  std::uint8_t* p = dib.DIBSectionBitsPtr() +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(dib.BytesPerScanLine()) +
                    3 * static_cast<std::size_t>(x);
  // The casts keep only the low eight bits: 256 would be stored as 0, so components must lie in 0
  // to 255.
  p[0] = static_cast<std::uint8_t>(c.blue);
  p[1] = static_cast<std::uint8_t>(c.green);
  p[2] = static_cast<std::uint8_t>(c.red);
}

// A picture of the given buffer rows (row 0 first), every row of the same length.
inline std::unique_ptr<cDIBSection> PictureOf(const std::vector<std::vector<Rgb>>& rows) {
  auto dib = std::make_unique<cDIBSection>();
  const int height = static_cast<int>(rows.size());
  // The first row sets the width, so rows must not be empty.
  const int width = static_cast<int>(rows.front().size());
  EXPECT_TRUE(dib->Create(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      SetPixel(*dib, x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  }
  return dib;
}

inline std::vector<std::vector<Rgb>> RowsOf(const cDIBSection& dib) {
  std::vector<std::vector<Rgb>> rows(static_cast<std::size_t>(dib.Height()));
  for (int y = 0; y < dib.Height(); ++y) {
    for (int x = 0; x < dib.Width(); ++x)
      rows[static_cast<std::size_t>(y)].push_back(PixelAt(dib, x, y));
  }
  return rows;
}

// A picture of random colours, each component drawn from 0 to 255.
inline std::unique_ptr<cDIBSection> RandomPicture(int width, int height, std::mt19937& random) {
  auto dib = std::make_unique<cDIBSection>();
  EXPECT_TRUE(dib->Create(width, height));
  std::uniform_int_distribution<int> component(0, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Braced initialisers are evaluated left to right, so the draws go to red, green, blue in a
      // fixed order.
      SetPixel(*dib, x, y, Rgb{component(random), component(random), component(random)});
    }
  }
  return dib;
}

inline std::unique_ptr<cDIBSection> CopyOf(const cDIBSection& dib) {
  auto copy = std::make_unique<cDIBSection>();
  EXPECT_TRUE(copy->Create(dib.Width(), dib.Height()));
  // Equal width and height give both buffers the same layout, so one block copy covers every row.
  std::memcpy(copy->DIBSectionBitsPtr(), dib.DIBSectionBitsPtr(), dib.Header().biSizeImage);
  return copy;
}

// Records the progress notifications in order: 'I', 'P' or 'C' with the value ('C' with 0,
// since elapsed times vary).
class ProgressLog : public ProgressObserver {
 public:
  struct Event {
    char kind;
    std::int32_t value;
    bool operator==(const Event&) const = default;
  };
  void InitProgress(std::int32_t lMax) override { events.push_back({'I', lMax}); }
  void Progress(std::int32_t lPosition) override { events.push_back({'P', lPosition}); }
  void Complete(std::int32_t lTimeMs) override {
    EXPECT_GE(lTimeMs, 0);
    events.push_back({'C', 0});
  }
  std::vector<Event> events;
};

inline void PrintTo(const ProgressLog::Event& e, std::ostream* os) {
  *os << e.kind << e.value;
}

}  // namespace jx::test
