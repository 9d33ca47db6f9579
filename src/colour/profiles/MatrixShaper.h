#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace jx::colour {

class IccProfile;

// The conversion between two matrix-and-curves RGB profiles (sRGB, Display P3, Adobe RGB and
// most cameras' and phones' profiles) worked out with integers: each channel through its curve
// into light, the light through one 3 x 3 matrix into the other profile's primaries, and back
// through that profile's curves. The same numbers as Little CMS's transform to within a level,
// several times as fast.
class MatrixShaper {
 public:
  // The ways a row can be worked through: one pixel at a time, or many with vector
  // instructions. Every path gives the same numbers.
  enum class Path { kScalar, kAvx2, kAvx512 };

  // Null unless both profiles are RGB matrix-and-curves profiles.
  static std::unique_ptr<MatrixShaper> Make(const IccProfile& from, const IccProfile& to);

  // `width` pixels of blue-green-red (3) or blue-green-red-alpha (4, the alpha left), in place,
  // by the fastest path this processor and these curves allow.
  void ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes) const {
    ConvertRow(row, width, pixelBytes, path_);
  }
  // The same by `path`, which Usable(path) must allow.
  void ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes, Path path) const;
  bool Usable(Path path) const;

 private:
  void ConvertScalar(std::uint8_t* row, std::int32_t width, int pixelBytes) const;
  void ConvertAvx2(std::uint8_t* row, std::int32_t width, int pixelBytes) const;
  void ConvertAvx512(std::uint8_t* row, std::int32_t width, int pixelBytes) const;
  // Fills search_ from level_; false when a curve's levels ever fall as light grows.
  bool MakeSearch();
  // Every entry of the matrix fits a signed 16-bit word, as the AVX-512 path multiplies them.
  bool MatrixFitsWords() const;

  static constexpr int kLightBits = 14;
  static constexpr std::int32_t kLightSteps = 1 << kLightBits;
  // Light of each stored level, red, green, blue, in kLightBits fixed point.
  std::array<std::array<std::int32_t, 256>, 3> light_{};
  // The same as 16-bit words, for the permutes of the AVX-512 path.
  alignas(64) std::array<std::array<std::uint16_t, 256>, 3> lightWords_{};
  // The matrix in kLightBits fixed point, row by row (red, green, blue out).
  std::array<std::int32_t, 9> matrix_{};
  // The stored level of each step of light, red, green, blue; the AVX2 path reads 4 bytes at
  // each step, so the last table is followed by 3 more.
  std::array<std::array<std::uint8_t, kLightSteps + 1>, 3> level_{};
  std::array<std::uint8_t, 3> levelEnd_{};
  // The AVX-512 path finds a step's level by a binary search over the first step of each level
  // (levels rise with light): at the search's bit b, the candidates L + b for every L that is
  // a multiple of 2b, their first steps laid out in a table by L / 2b. Bit 128 has one
  // candidate; bits 64 .. 4 fit a 32-word register each; bit 2 takes two, bit 1 four.
  struct alignas(64) LevelSearch {
    std::array<std::array<std::uint16_t, 32>, 5> small{};
    std::array<std::uint16_t, 64> quarter{};
    std::array<std::uint16_t, 128> half{};
    std::uint16_t middle = 0;
  };
  std::array<LevelSearch, 3> search_{};
  bool searchable_ = false;
  Path path_ = Path::kScalar;
};

}  // namespace jx::colour
