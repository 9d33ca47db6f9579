#pragma once
// ICC profiles made by Little CMS for the tests.
#include <cstdint>
#include <vector>

namespace jx::test {

// An RGB profile with Adobe RGB (1998)'s primaries, D65 white and gamma 2.2.
std::vector<std::uint8_t> AdobeRgbProfile();

}  // namespace jx::test
