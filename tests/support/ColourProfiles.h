#pragma once
// ICC profiles made by Little CMS for the tests.
#include <cstdint>
#include <vector>

namespace jx::test {

// An RGB profile with Adobe RGB (1998)'s primaries, D65 white and gamma 2.2.
std::vector<std::uint8_t> AdobeRgbProfile();

// The PNG file `png` with an iCCP chunk of `profile` after its header.
std::vector<std::uint8_t> PngWithProfile(std::vector<std::uint8_t> png,
                                         const std::vector<std::uint8_t>& profile);

}  // namespace jx::test
