/*
 * Converts pixel rows between colour profiles by one of three routes: a 256-entry table for grey,
 * integer arithmetic where a MatrixShaper could be made, and a Little CMS transform otherwise.
 * Make settles the route and fills the grey table before the object is shared; after that only the
 * transforms are still created on demand, each under its own once_flag.
 */
#include "colour/profiles/ColourConversion.h"

#include <lcms2.h>

#include <utility>

namespace jx::colour {

ColourConversion::ColourConversion(std::shared_ptr<const IccProfile> from,
                                   std::shared_ptr<const IccProfile> to)
    : from_(std::move(from)), to_(std::move(to)) {
  intent_ = from_->HasPerceptualTables() ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
  // Matrices and curves have no tables, and their black is zero light: relative colorimetric
  // with black-point compensation is the matrix between their primaries alone.
  if (intent_ == INTENT_RELATIVE_COLORIMETRIC) matrixShaper_ = MatrixShaper::Make(*from_, *to_);
}

ColourConversion::~ColourConversion() {
  for (void* t : transforms_) {
    if (t != nullptr) cmsDeleteTransform(t);
  }
}

std::shared_ptr<const ColourConversion> ColourConversion::Make(
    std::shared_ptr<const IccProfile> from, std::shared_ptr<const IccProfile> to,
    std::string& problem) {
  // The target must be RGB because the output formats used below are blue-green-red, with or
  // without alpha.
  if (!from || !to || to->ColourModel() != IccProfile::Model::kRgb) {
    problem = "no conversion into that profile";
    return nullptr;
  }
  std::shared_ptr<ColourConversion> c(new ColourConversion(std::move(from), std::move(to)));
  // The integer conversion needs no transform of Little CMS's, whose precalculation costs more
  // than a small picture's whole conversion.
  if (!c->matrixShaper_ && c->Transform(3) == nullptr) {
    problem = "its profile cannot be converted into the output's";
    return nullptr;
  }
  if (c->from_->ColourModel() == IccProfile::Model::kGrey) {
    std::array<std::uint8_t, 256> levels{};
    for (int v = 0; v < 256; ++v)
      levels[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    // One grey byte goes in and three bytes come out per level, which fills the table's rows one
    // after another.
    cmsDoTransform(c->Transform(3), levels.data(), c->greyLevels_.data(), 256);
  }
  return c;
}

void* ColourConversion::Transform(int pixelBytes) const {
  const std::size_t at = pixelBytes == 4 ? 1 : 0;
  // Threads arriving together wait for one creation. A failed creation leaves null in the slot and
  // is not tried again.
  std::call_once(made_[at], [&] {
    cmsUInt32Number in = TYPE_BGR_8, out = TYPE_BGR_8;
    // Little CMS keeps the last converted pixel inside the transform; without NOCACHE, threads
    // sharing it would race on that.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION;
    switch (from_->ColourModel()) {
      case IccProfile::Model::kCmyk:
        in = TYPE_CMYK_8;
        break;
      case IccProfile::Model::kGrey:
        in = TYPE_GRAY_8;
        break;
      case IccProfile::Model::kRgb:
        if (at == 1) {
          in = out = TYPE_BGRA_8;
          flags |= cmsFLAGS_COPY_ALPHA;
        }
        break;
    }
    transforms_[at] = cmsCreateTransform(from_->Handle(), in, to_->Handle(), out, intent_, flags);
  });
  return transforms_[at];
}

void ColourConversion::ConvertRow(std::uint8_t* row, std::int32_t width, int pixelBytes) const {
  if (width <= 0) return;
  if (from_->ColourModel() == IccProfile::Model::kGrey) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixelBytes);
    for (std::size_t x = 0; x < n; x += static_cast<std::size_t>(pixelBytes)) {
      // Only the first three bytes of a pixel are looked up, so a fourth, the alpha, stays as it
      // is.
      for (std::size_t k = 0; k < 3; ++k) row[x + k] = greyLevels_[row[x + k]][k];
    }
    return;
  }
  if (matrixShaper_) {
    matrixShaper_->ConvertRow(row, width, pixelBytes);
    return;
  }
  cmsDoTransform(Transform(pixelBytes), row, row, static_cast<cmsUInt32Number>(width));
}

void ColourConversion::ConvertInks(const std::uint8_t* cmyk, std::uint8_t* bgr,
                                   std::int32_t width) const {
  // A negative width would turn into a huge unsigned pixel count in the cast below.
  if (width <= 0) return;
  // The 3 selects the first slot; for a CMYK profile that transform reads four bytes per pixel and
  // writes three, so the two buffers advance differently.
  cmsDoTransform(Transform(3), cmyk, bgr, static_cast<cmsUInt32Number>(width));
}

}  // namespace jx::colour
