#pragma once
#include <string>
#include <vector>

#include "PictureFixtures.h"

namespace jx::test {

// A picture file made by the tests, what it should load as and what the probe should say.
struct PictureCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  Image expected;
  int probeBits = 24;
  int tolerance = 0;  // per channel, for lossy formats
};

// Every bitmap variant the reader takes.
std::vector<PictureCase> BmpCases();
// JPEG, PNG and GIF files made with the codec libraries.
std::vector<PictureCase> CodecCases();

}  // namespace jx::test
