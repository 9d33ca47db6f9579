// TIFF sample kinds beyond libtiff's own conversion: floating-point samples, 24- and 32-bit
// integers and 16-bit inks are read; kinds still refused say what they are.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

// Six columns match the six entries of kFloats, so every sample of a floating-point picture meets
// each of them once in row 1, while row 0 keeps to fractions below 1.
constexpr int kWidth = 6, kHeight = 2;

// One TIFF to write. The name also becomes the file name, and so ends up in the message when the
// kind is refused.
struct Kind {
  const char* name;
  int format;  // SAMPLEFORMAT_*
  int bits;
  int photometric;
  int samples;
  int predictor;  // 1: none
};

// Sample s of pixel (x, y) as a fraction of the full range; floating-point pictures also get
// values outside 0 to 1, which are held at its ends.
double Value(const Kind& k, int x, int y, int s) {
  static const double kFloats[] = {0.0, 0.25, 0.5, 1.0, 1.75, -0.5};
  if (k.format == SAMPLEFORMAT_IEEEFP && y == 1) return kFloats[(x + s) % 6];
  // Steps that differ by column, sample and row make swapped samples or rows show. The wrap keeps
  // the result below 1: 0.13 * 6 + 0.29 * 2 = 1.36 gives 0.36.
  return std::fmod(0.13 * (x + 1) + 0.29 * s + 0.41 * y, 1.0);
}

// IEEE half precision of a value in 0 to 2 (or negative), rounded down to 10 bits.
std::uint16_t Half(double v) {
  // Zero needs its own case: frexp gives it exponent 0, which would be stored as the exponent of
  // 0.5.
  if (v == 0) return 0;
  const std::uint16_t sign = v < 0 ? 0x8000 : 0;
  v = std::fabs(v);
  int e = 0;
  const double m = std::frexp(v, &e);  // v = m * 2^e, m in [0.5, 1)
  // The exponent bias is 15, but m is half the usual 1.x significand, hence e + 14. The mask drops
  // the leading 1, which the format implies. For 1.75, m is 0.875 and e is 1: exponent 15, m *
  // 2048 = 1792, low bits 768, stored as 0x3F00.
  return static_cast<std::uint16_t>(sign | (e + 14) << 10 | (static_cast<int>(m * 2048) & 0x3FF));
}

double FromHalf(std::uint16_t h) {
  if ((h & 0x7FFF) == 0) return 0;
  // Puts the implied 1 back as 1024 and takes off the bias of 15 and the 10 fraction bits
  // together: 0x3F00 gives 1792 * 2^-10 = 1.75. Subnormals, infinities and NaNs are not handled;
  // Half makes none from the values used here.
  const double v = std::ldexp((h & 0x3FF) + 1024, ((h >> 10) & 0x1F) - 25);
  return (h & 0x8000) != 0 ? -v : v;
}

// The sample as stored (in this machine's order), and what it reads as at 8 bits.
std::vector<std::uint8_t> Stored(const Kind& k, double v, int& level) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(k.bits / 8));
  // Rounds to nearest after holding the ends: 0.25 gives 64, 1.75 gives 255 and -0.5 gives 0.
  auto clamp = [](double f) { return f <= 0 ? 0 : f >= 1 ? 255 : static_cast<int>(f * 255 + 0.5); };
  if (k.format == SAMPLEFORMAT_IEEEFP) {
    if (k.bits == 16) {
      const std::uint16_t h = Half(v);
      std::memcpy(out.data(), &h, 2);
      // Taken from the stored half, not from v, since the bits lost in Half could move the level.
      level = clamp(FromHalf(h));
    } else if (k.bits == 32) {
      const float f = static_cast<float>(v);
      std::memcpy(out.data(), &f, 4);
      level = clamp(f);
    } else if (k.bits == 64) {
      std::memcpy(out.data(), &v, 8);
      level = clamp(v);
    } else {
      level = 0;  // not read
    }
    return out;
  }
  // Shifting a 64-bit value by 64 is undefined, so that width gets its maximum directly.
  const std::uint64_t max = k.bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k.bits) - 1;
  const auto n = static_cast<std::uint64_t>(v * static_cast<double>(max));
  for (int b = 0; b < k.bits / 8; ++b) out[static_cast<std::size_t>(b)] = std::uint8_t(n >> 8 * b);
  // Scales to 0 to 255, rounded to nearest: 0.13 at 16 bits is stored as 8519 and reads as 33. At
  // 64 bits n * 255 would overflow; that kind is refused, so its level is not compared.
  level = k.bits == 64 ? 0 : static_cast<int>((n * 255 + max / 2) / max);
  return out;
}

// Writes the picture and gives the blue-green-red rows it should read as, top first.
std::vector<std::uint8_t> WriteKind(const std::string& path, const Kind& k) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{kWidth});
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{kHeight});
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(k.samples));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(k.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(k.format));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(k.photometric));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
  // One strip holds the whole picture, so a single write of strip 0 below is enough.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{kHeight});
  // The predictor tag belongs to the codec, so libtiff accepts it only once the compression is
  // set.
  if (k.predictor != 1) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tif, TIFFTAG_PREDICTOR, std::uint16_t(k.predictor));
  }
  std::vector<std::uint8_t> data, bgr;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int levels[4] = {};
      for (int s = 0; s < k.samples; ++s) {
        const auto b = Stored(k, Value(k, x, y, s), levels[s]);
        data.insert(data.end(), b.begin(), b.end());
      }
      if (k.photometric == PHOTOMETRIC_SEPARATED) {
        // Black scales what each ink leaves, with the division cut down: cyan 66 and black 33 give
        // red 222 * 189 / 255 = 164. Counting down from yellow yields blue first.
        const int white = 255 - levels[3];
        for (int c = 2; c >= 0; --c) bgr.push_back(std::uint8_t(white * (255 - levels[c]) / 255));
      } else if (k.samples == 1) {
        bgr.insert(bgr.end(), 3, std::uint8_t(levels[0]));
      } else {
        for (int c = 2; c >= 0; --c) bgr.push_back(std::uint8_t(levels[c]));
      }
    }
  }
  EXPECT_GE(TIFFWriteEncodedStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())), 0);
  TIFFClose(tif);
  return bgr;
}

TEST(TiffKinds, FloatsWideIntegersAndSixteenBitInksAreRead) {
  const Kind kinds[] = {
      {"float32 rgb", SAMPLEFORMAT_IEEEFP, 32, PHOTOMETRIC_RGB, 3, PREDICTOR_FLOATINGPOINT},
      {"float16 grey", SAMPLEFORMAT_IEEEFP, 16, PHOTOMETRIC_MINISBLACK, 1, PREDICTOR_FLOATINGPOINT},
      {"float64 rgb", SAMPLEFORMAT_IEEEFP, 64, PHOTOMETRIC_RGB, 3, PREDICTOR_FLOATINGPOINT},
      {"float32 plain", SAMPLEFORMAT_IEEEFP, 32, PHOTOMETRIC_MINISBLACK, 1, 1},
      {"uint24 rgb", SAMPLEFORMAT_UINT, 24, PHOTOMETRIC_RGB, 3, 1},
      {"uint32 grey", SAMPLEFORMAT_UINT, 32, PHOTOMETRIC_MINISBLACK, 1, PREDICTOR_HORIZONTAL},
      {"cmyk16", SAMPLEFORMAT_UINT, 16, PHOTOMETRIC_SEPARATED, 4, 1},
  };
  TempDir dir;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string path = dir.file(std::string(k.name) + ".tif");
    const std::vector<std::uint8_t> want = WriteKind(path, k);
    const auto info = platform::ProbePicture(path);
    EXPECT_EQ(info.width, kWidth);
    // The probe reports the depth of the loaded picture, not that of the file, for grey and ink
    // pictures too.
    EXPECT_EQ(info.bitsPerPixel, 24);
    const auto picture = platform::LoadPicture(path);
    ASSERT_TRUE(picture);
    for (int y = 0; y < kHeight; ++y) {
      // Compares just the 18 bytes of pixels, leaving out any padding at the end of the row.
      const std::vector<std::uint8_t> row(picture->TopRow(y), picture->TopRow(y) + 3 * kWidth);
      const std::vector<std::uint8_t> expected(want.begin() + 3 * kWidth * y,
                                               want.begin() + 3 * kWidth * (y + 1));
      EXPECT_EQ(row, expected) << "row " << y;
    }
  }
}

TEST(TiffKinds, KindsStillRefusedSayWhatTheyAre) {
  const struct {
    Kind kind;
    const char* description;
  } cases[] = {
      {{"float24", SAMPLEFORMAT_IEEEFP, 24, PHOTOMETRIC_MINISBLACK, 1, 1},
       "24-bit float samples are not supported (float24.tif)"},
      {{"uint64", SAMPLEFORMAT_UINT, 64, PHOTOMETRIC_MINISBLACK, 1, 1},
       "64-bit integer samples are not supported (uint64.tif)"},
      {{"int32", SAMPLEFORMAT_INT, 32, PHOTOMETRIC_MINISBLACK, 1, 1},
       "32-bit signed integer samples are not supported (int32.tif)"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.file(std::string(c.kind.name) + ".tif");
    WriteKind(path, c.kind);
    // Probing and loading must both refuse, with the same number and text.
    for (int load = 0; load < 2; ++load) {
      try {
        if (load != 0) {
          platform::LoadPicture(path);
        } else {
          platform::ProbePicture(path);
        }
        ADD_FAILURE() << c.kind.name << " was read";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kInvalidPicture);
        EXPECT_EQ(e.Description(), c.description);
      }
    }
  }
}

}  // namespace
}  // namespace jx::test
