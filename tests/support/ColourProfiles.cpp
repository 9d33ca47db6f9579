/*
 * Builds an ICC profile in memory with Little CMS and splices a profile into the bytes of a PNG
 * file. The two functions share no state; the bytes the first returns can be passed to the second.
 */
#include "ColourProfiles.h"

#include <lcms2.h>
#include <zlib.h>

#include <stdexcept>

namespace jx::test {

std::vector<std::uint8_t> AdobeRgbProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The three channels share this one curve, so it is freed once; the profile holds its own
  // copies.
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  // Saving to a null buffer only reports the size needed; the second call writes the bytes.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  if (bytes.empty()) throw std::runtime_error("Little CMS made no profile");
  return bytes;
}

std::vector<std::uint8_t> PngWithProfile(std::vector<std::uint8_t> png,
                                         const std::vector<std::uint8_t>& profile) {
  std::vector<std::uint8_t> data{'i', 'c', 'c', 0, 0};  // the name, its end, deflate
  uLongf size = compressBound(static_cast<uLong>(profile.size()));
  data.resize(data.size() + size);
  compress(data.data() + 5, &size, profile.data(), static_cast<uLong>(profile.size()));
  // compress has set size to the bytes really used, so the spare room from compressBound is cut
  // off.
  data.resize(5 + size);
  std::vector<std::uint8_t> chunk;
  // PNG numbers are big-endian, and the length counts the data alone, without type or CRC: 300
  // bytes give 0, 0, 1, 44.
  for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(data.size() >> s));
  const char type[] = "iCCP";
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length.
  const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(),
                          static_cast<uInt>(data.size()));
  for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> s));
  // IHDR takes 4 length, 4 type, 13 data and 4 CRC bytes, so png must hold at least 33 bytes.
  constexpr std::ptrdiff_t kAfterHeader = 8 + 25;  // the signature, then IHDR's whole chunk
  png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
  return png;
}

}  // namespace jx::test
