/*
 * Builds an ICC profile in memory with Little CMS and returns its serialised bytes.
 */
#include "ColourProfiles.h"

#include <lcms2.h>

#include <stdexcept>

namespace jx::test {

std::vector<std::uint8_t> AdobeRgbProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The profile holds its own copies of the curve, so the single gamma shared by all three
  // channels is freed once, here.
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  // Without a buffer this call only reports the size needed; the second one writes the bytes.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  if (bytes.empty()) throw std::runtime_error("Little CMS made no profile");
  return bytes;
}

}  // namespace jx::test
