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
  // Null unless both profiles are RGB matrix-and-curves profiles.
  static std::unique_ptr<MatrixShaper> Make(const IccProfile& from, const IccProfile& to);

  // `width` pixels of blue-green-red (3) or blue-green-red-alpha (4, the alpha left), in place.
  void ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes) const;

 private:
  static constexpr int kLightBits = 14;
  static constexpr std::int32_t kLightSteps = 1 << kLightBits;
  // Light of each stored level, red, green, blue, in kLightBits fixed point.
  std::array<std::array<std::int32_t, 256>, 3> light_{};
  // The matrix in kLightBits fixed point, row by row (red, green, blue out).
  std::array<std::int32_t, 9> matrix_{};
  // The stored level of each step of light, red, green, blue.
  std::array<std::array<std::uint8_t, kLightSteps + 1>, 3> level_{};
};

}  // namespace jx::colour
