#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "colour/profiles/IccProfile.h"
#include "colour/profiles/MatrixShaper.h"
#include "platform/rows/RowStages.h"

namespace jx::colour {

// Turns a picture's numbers from its profile's meaning into an RGB profile's: relative
// colorimetric with black-point compensation, perceptual where the picture's profile holds
// tables for it. Safe to use from several threads at once.
class ColourConversion final : public platform::RowConversion {
 public:
  // Null with `problem` when Little CMS cannot join the two profiles.
  static std::shared_ptr<const ColourConversion> Make(std::shared_ptr<const IccProfile> from,
                                                      std::shared_ptr<const IccProfile> to,
                                                      std::string& problem);
  ColourConversion(const ColourConversion&) = delete;
  ColourConversion& operator=(const ColourConversion&) = delete;
  ~ColourConversion() override;

  // From an RGB or grey profile: `width` pixels of blue-green-red (pixelBytes 3) or
  // blue-green-red-alpha (4, the alpha left as it is), in place. A grey profile's curve is taken
  // by each channel alike, as a grey picture's rows repeat its one channel.
  void ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes) const override;
  // From a CMYK profile: `width` pixels of ink amounts (0 none) into blue-green-red.
  void ConvertInks(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width) const;

  const IccProfile& From() const { return *from_; }

 private:
  ColourConversion(std::shared_ptr<const IccProfile> from, std::shared_ptr<const IccProfile> to);
  void* Transform(int pixelBytes) const;

  std::shared_ptr<const IccProfile> from_;
  std::shared_ptr<const IccProfile> to_;
  unsigned intent_;
  // The transforms by the pixels they take (3, 4; CMYK and grey use the first), made on first use.
  mutable std::array<void*, 2> transforms_{};
  mutable std::array<std::once_flag, 2> made_;
  // Between matrix-and-curves profiles, the conversion worked out without Little CMS.
  std::unique_ptr<MatrixShaper> matrixShaper_;
  // A grey profile: each level's blue-green-red.
  std::array<std::array<std::uint8_t, 3>, 256> greyLevels_{};
};

}  // namespace jx::colour
