// JPEG XL written by our encoder and read by our reader: lossless gives every pixel and alpha
// back (and djxl agrees, where it is installed), lossy comes back close, the profile comes back
// as written, the orientation turns the picture, damage gives the file's error and never a crash,
// and a header claiming more than its file could hold is refused before anything is decoded.
#include <gtest/gtest.h>
#include <jxl/encode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ColourProfiles.h"
#include "PictureFixtures.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/jxl/JxlClaim.h"
#include "platform/formats/jxl/JxlReader.h"
#include "platform/formats/jxl/JxlWriter.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

// Blue, green, red and alpha of a pixel.
using Pixel = std::array<std::uint8_t, 4>;
using Pattern = std::function<Pixel(int x, int y)>;

Pixel Varied(int x, int y) {
  return {static_cast<std::uint8_t>(x * 37 + y * 11), static_cast<std::uint8_t>(x * y + 90),
          static_cast<std::uint8_t>(255 - x * 5 - y * 3),
          static_cast<std::uint8_t>(x * 9 + y * 31)};
}

// A smooth picture, as photographs are, that lossy coding keeps close.
Pixel Smooth(int x, int y) {
  return {static_cast<std::uint8_t>(40 + x * 2), static_cast<std::uint8_t>(60 + y * 3),
          static_cast<std::uint8_t>(200 - x - y), 255};
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void WriteJxl(const std::string& path, int w, int h, bool alpha, int quality, bool lossless,
              const Pattern& pattern,
              std::shared_ptr<const std::vector<std::uint8_t>> profile = {}) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  ASSERT_TRUE(file);
  auto encoder = platform::MakeJxlRowEncoder(file.get(), w, h, alpha, quality, lossless, profile);
  const std::size_t n = alpha ? 4 : 3;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * n);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = pattern(x, y);
      for (std::size_t c = 0; c < n; ++c) row[static_cast<std::size_t>(x) * n + c] = p[c];
    }
    const std::uint8_t* rows[] = {row.data()};
    encoder->Write(rows, 1);
  }
  encoder->Finish();
}

// Every pixel of a picture read with its alpha kept (opaque ones give 255).
std::vector<Pixel> ReadWithAlpha(const std::string& path, int& w, int& h) {
  const auto rows = platform::Open(path, {.keepAlpha = true});
  w = rows->Info().width;
  h = rows->Info().height;
  const auto n = static_cast<std::size_t>(rows->PixelBytes());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * n);
  std::vector<Pixel> pixels;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out[] = {row.data()};
    rows->Read(out, 1);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &row[static_cast<std::size_t>(x) * n];
      pixels.push_back({p[0], p[1], p[2], n == 4 ? p[3] : std::uint8_t{255}});
    }
  }
  return pixels;
}

TEST(Jxl, LosslessComesBackExactlyWithAndWithoutAlphaAndDjxlAgrees) {
  test::TempDir dir;
  constexpr int kW = 29, kH = 17;
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha" : "opaque");
    const std::string path = dir.file(alpha ? "alpha.jxl" : "opaque.jxl");
    WriteJxl(path, kW, kH, alpha, 85, true, Varied);
    const platform::PictureInfo info = platform::ProbePicture(path);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    EXPECT_EQ(info.bitsPerPixel, alpha ? 32 : 24);
    EXPECT_EQ(info.colour.icc, nullptr);
    EXPECT_FALSE(info.colour.damaged);
    const auto expect = [&](int x, int y) {
      Pixel p = Varied(x, y);
      if (!alpha) p[3] = 255;
      return p;
    };
    int w = 0, h = 0;
    const std::vector<Pixel> ours = ReadWithAlpha(path, w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(ours[std::size_t(y * kW + x)], expect(x, y)) << x << "," << y;
    }
    if (!alpha) {
      // Whole, the same pixels.
      const auto whole = platform::LoadPicture(path);
      for (int x = 0; x < kW; ++x) {
        const std::uint8_t* p = whole->TopRow(kH - 1) + 3 * x;
        EXPECT_EQ((Pixel{p[0], p[1], p[2], 255}), expect(x, kH - 1));
      }
    }
    if (!test::HaveTool("djxl")) continue;
    const std::string png = dir.file(alpha ? "alpha.png" : "opaque.png");
    ASSERT_EQ(std::system(("djxl " + test::ShellQuote(path) + " " + test::ShellQuote(png) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    int pw = 0, ph = 0;
    EXPECT_EQ(ReadWithAlpha(png, pw, ph), ours);
  }
}

TEST(Jxl, LossyComesBackCloseAndQualityTradesSizeForDetail) {
  test::TempDir dir;
  constexpr int kW = 64, kH = 48;
  std::size_t sizes[2] = {};
  double errors[2] = {};
  int k = 0;
  for (const int quality : {30, 95}) {
    const std::string path = dir.file("q" + std::to_string(quality) + ".jxl");
    WriteJxl(path, kW, kH, false, quality, false, Smooth);
    sizes[k] = test::ReadFile(path).size();
    int w = 0, h = 0;
    const std::vector<Pixel> back = ReadWithAlpha(path, w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    double sum = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Pixel a = back[std::size_t(y * kW + x)], b = Smooth(x, y);
        for (int c = 0; c < 3; ++c) sum += std::abs(int{a[c]} - int{b[c]});
      }
    }
    errors[k++] = sum / (kW * kH * 3);
  }
  EXPECT_LT(errors[1], 1.5);
  EXPECT_LT(errors[0], 12.0);
  EXPECT_LT(errors[1], errors[0]);
  EXPECT_LT(sizes[0], sizes[1]);
  // The mapping of quality to distance: finer as the quality rises, 1.45 at the default.
  EXPECT_NEAR(platform::JxlDistanceOfQuality(85), 1.45f, 1e-4f);
  EXPECT_GT(platform::JxlDistanceOfQuality(20), platform::JxlDistanceOfQuality(40));
  EXPECT_NEAR(platform::JxlDistanceOfQuality(0), 25.0f, 1e-4f);
}

TEST(Jxl, TheProfileComesBackAsWrittenLossyAndLossless) {
  test::TempDir dir;
  const auto profile = std::make_shared<const std::vector<std::uint8_t>>(test::AdobeRgbProfile());
  for (const bool lossless : {false, true}) {
    const std::string path = dir.file(lossless ? "lossless.jxl" : "lossy.jxl");
    WriteJxl(path, 20, 12, true, 85, lossless, Smooth, profile);
    const platform::PictureInfo info = platform::ProbePicture(path);
    ASSERT_NE(info.colour.icc, nullptr) << path;
    EXPECT_TRUE(*info.colour.icc == *profile) << path;
    EXPECT_FALSE(info.colour.damaged);
  }
}

// A file made with libjxl itself, to give it an orientation our writer never sets: red-green-
// blue, top row first.
std::vector<std::uint8_t> EncodeOriented(int w, int h, int orientation,
                                         const std::vector<std::uint8_t>& rgb) {
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(w);
  info.ysize = static_cast<std::uint32_t>(h);
  info.bits_per_sample = 8;
  info.uses_original_profile = JXL_TRUE;
  info.orientation = static_cast<JxlOrientation>(orientation);
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  std::vector<std::uint8_t> out(4096);
  bool ok = JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS &&
            JxlEncoderSetColorEncoding(enc, &srgb) == JXL_ENC_SUCCESS;
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  ok = ok && JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS &&
       JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()) == JXL_ENC_SUCCESS;
  JxlEncoderCloseInput(enc);
  std::uint8_t* next = out.data();
  std::size_t room = out.size();
  ok = ok && JxlEncoderProcessOutput(enc, &next, &room) == JXL_ENC_SUCCESS;
  JxlEncoderDestroy(enc);
  if (!ok) return {};
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

TEST(Jxl, TheOrientationTurnsThePicture) {
  constexpr int kW = 3, kH = 2;
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < kW * kH; ++i) {
    rgb.insert(rgb.end(), {std::uint8_t(i * 40), std::uint8_t(200 - i * 30), std::uint8_t(i)});
  }
  // Orientation 6: turned a quarter clockwise to show, so stored (x, y) shows at (kH-1-y, x).
  const auto bytes = EncodeOriented(kW, kH, 6, rgb);
  ASSERT_FALSE(bytes.empty());
  const auto info = platform::ProbePictureData(bytes.data(), bytes.size(), "turned.jxl");
  EXPECT_EQ(info.width, kH);
  EXPECT_EQ(info.height, kW);
  const auto picture = platform::LoadPictureData(bytes.data(), bytes.size(), "turned.jxl");
  ASSERT_EQ(picture->Width(), kH);
  ASSERT_EQ(picture->Height(), kW);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* want = &rgb[std::size_t(y * kW + x) * 3];
      const std::uint8_t* got = picture->TopRow(x) + 3 * (kH - 1 - y);
      EXPECT_EQ((Pixel{got[2], got[1], got[0], 0}), (Pixel{want[0], want[1], want[2], 0}))
          << x << "," << y;
    }
  }
}

// Expects `action` to raise 481 naming the file.
void ExpectInvalid(const std::function<void()>& action, const std::string& name) {
  try {
    action();
    ADD_FAILURE() << name << " was read";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kInvalidPicture) << name;
    EXPECT_NE(e.Description().find(name), std::string::npos) << e.Description();
  }
}

TEST(Jxl, DamagedFilesGiveTheFilesErrorNeverACrash) {
  test::TempDir dir;
  const std::string path = dir.file("whole.jxl");
  WriteJxl(path, 40, 30, true, 85, true, Varied);
  const std::vector<std::uint8_t> whole = test::ReadFile(path);
  ASSERT_GT(whole.size(), 100u);
  // Cut anywhere, the file is refused; the reason says it ends early.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    ExpectInvalid([&] { platform::LoadPictureData(whole.data(), n, "cut.jxl"); }, "cut.jxl");
  }
  try {
    platform::LoadPictureData(whole.data(), whole.size() / 2, "half.jxl");
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.Reason().find("ends before"), std::string::npos) << e.Reason();
  }
  // Any byte changed: read or refused, never more.
  for (std::size_t i = 0; i < whole.size(); ++i) {
    std::vector<std::uint8_t> bad = whole;
    bad[i] ^= 0x5A;
    try {
      platform::LoadPictureData(bad.data(), bad.size(), "bad.jxl");
      const auto rows = platform::Open(bad.data(), bad.size(), "bad.jxl");
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kInvalidPicture);
    }
  }
}

// The smallest codestream that claims a size: the signature, a size header of `side` x `side`
// (18-bit sides) and default metadata.
std::vector<std::uint8_t> ClaimingHeader(std::uint32_t side) {
  std::vector<std::uint8_t> bytes = {0xFF, 0x0A};
  std::uint64_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint64_t value, int n) {
    bits |= value << count;
    count += n;
  };
  put(0, 1);          // not small
  put(2, 2);          // height: the 18-bit distribution
  put(side - 1, 18);  // height - 1
  put(1, 3);          // square
  put(1, 1);          // all metadata default
  for (int i = 0; i < count; i += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> i));
  bytes.resize(bytes.size() + 64, 0);
  return bytes;
}

TEST(Jxl, AClaimTheFileCannotHoldIsRefusedFromTheHeader) {
  // A claim that costs little is read from the header alone; past the bound it is refused.
  const auto small = ClaimingHeader(3000);
  const auto info = platform::ProbePictureData(small.data(), small.size(), "small.jxl");
  EXPECT_EQ(info.width, 3000);
  EXPECT_EQ(info.height, 3000);
  const auto huge = ClaimingHeader(20000);
  ExpectInvalid([&] { platform::ProbePictureData(huge.data(), huge.size(), "huge.jxl"); },
                "huge.jxl");
  ExpectInvalid([&] { platform::LoadPictureData(huge.data(), huge.size(), "huge.jxl"); },
                "huge.jxl");
  // The decoder's own planes count against the pixel limit.
  platform::MemorySource source(small.data(), small.size());
  platform::PictureReading tight;
  tight.maxPixelBytes = std::int64_t{3000} * 3000 * 24 - 1;
  EXPECT_THROW(platform::JxlReader(source, tight).ReadInfo(), platform::PictureTooLarge);
  // The bound itself, at the dense codings' ratio.
  EXPECT_NO_THROW(platform::CheckJxlClaim(4096, 4096, 1));
  EXPECT_NO_THROW(platform::CheckJxlClaim(8192, 8192, 256));
  EXPECT_THROW(platform::CheckJxlClaim(8192, 8192, 255), platform::InvalidPictureData);
  // A real file of one colour past the free claim stays readable.
  test::TempDir dir;
  const std::string path = dir.file("plain.jxl");
  WriteJxl(path, 4097, 4097, false, 85, true, [](int, int) { return Pixel{9, 99, 199, 255}; });
  EXPECT_EQ(platform::ProbePicture(path).width, 4097);
}

}  // namespace
}  // namespace jx
