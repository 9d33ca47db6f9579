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
// WebP files made with libwebp (and containers put together around its bitstreams).
std::vector<PictureCase> WebpCases();
// HEIC and AVIF files made with libheif's encoders (those this machine has). Encoding takes a
// while, so tests are registered by name and make the files when they run.
std::vector<PictureCase> HeifCases();
std::vector<std::string> HeifCaseNames();
// The case of that name; without bytes when it cannot be made here.
PictureCase HeifCase(const std::string& name);
// A HEIC (AVIF with `av1`) of `image` with an ICC profile ('prof') when one is given, and an
// 'nclx' colour description of those code points when `primaries` is not 0; empty when this
// machine cannot encode the format.
std::vector<std::uint8_t> EncodeHeifColour(const Image& image, bool av1,
                                           const std::vector<std::uint8_t>& iccProfile,
                                           int primaries, int transfer);
// JPEG XL files made with libjxl.
std::vector<PictureCase> JxlCases();
// TIFF files made with libtiff.
std::vector<PictureCase> TiffCases();
// Every case of every format; and every case but the HEIF ones, which are quick to make.
std::vector<PictureCase> AllPictureCases();
std::vector<PictureCase> PictureCasesBesidesHeif();

// A smooth picture (lossy coding keeps it close) whose every turn or flip shows.
Image Gradient(int w, int h);
// The picture a viewer shows for an Exif orientation (1 to 8) of the stored picture.
Image Upright(const Image& stored, int orientation);
// A picture with fine detail in every channel (for lossless formats).
Image Pattern(int w, int h);
// A WebP of `image` through libwebp's simple encoder; alpha per pixel when `alpha` is given.
std::vector<std::uint8_t> EncodeWebp(const Image& image, const std::function<int(int, int)>& alpha,
                                     bool lossless, int quality);

// An Exif block (the TIFF structure alone, without the "Exif\0\0" prefix) holding only the
// orientation.
std::vector<std::uint8_t> ExifOrientationBlock(int orientation);

}  // namespace jx::test
