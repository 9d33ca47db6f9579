// Pictures tagged with colour profiles join as their profiles mean them: a profile every tagged
// picture shares is kept and embedded, mixed ones are converted into sRGB, and each conversion
// is Little CMS's own within 2 levels. Untagged and sRGB pictures, and the numbers-as-stored
// choice, give the bytes of a join that reads no profile.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "TempDir.h"
#include "colour/profiles/ColourConversion.h"
#include "join/Join.h"
#include "join/drawing/PartDrawing.h"
#include "join/plan/ColourPlan.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Rgb;

// ---- Profiles made with Little CMS ------------------------------------------------------------

Bytes Saved(cmsHPROFILE profile) {
  // Little CMS is asked twice: with a null buffer it only reports the size, then it fills a buffer
  // of that size. The handle is closed here, so a caller hands its profile over and must not use
  // or close it afterwards.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// Writes the description tag in English. Little CMS stores its own copy of a tag, so the text can
// be freed straight after the write.
void Describe(cmsHPROFILE profile, const char* name) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", name);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
}

Bytes RgbProfile(const char* name, cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma) {
  cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma) : [] {
    // The order is the one parametric type 4 asks for: exponent, scale, offset, slope of the
    // linear part, and the input at which the two parts meet.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, srgb);
  }();
  // All three channels share one curve object. The profile keeps copies, so it is freed once, not
  // three times.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  Describe(profile, name);
  return Saved(profile);
}

// White points as x, y and a luminance of 1.
constexpr cmsCIExyY kD65{0.3127, 0.3290, 1}, kD50{0.3457, 0.3585, 1};

// Like the other profiles here, it is built once and then handed out by reference. Inputs and
// expected results therefore hold identical bytes, which the embedded-profile comparison needs: a
// second build could differ in its header, where Little CMS puts the creation time. The gamma is
// 563 / 256 = 2.19921875.
const Bytes& AdobeRgb() {
  static const Bytes p = RgbProfile(
      "Test Adobe RGB", kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 563.0 / 256);
  return p;
}
const Bytes& RommRgb() {
  static const Bytes p = RgbProfile(
      "Test ROMM RGB", kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.8);
  return p;
}
// The gamma of 0 picks the sRGB curve, so this profile differs from sRGB in its primaries alone.
const Bytes& DisplayP3() {
  static const Bytes p = RgbProfile("Test Display P3", kD65,
                                    {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 0);
  return p;
}
const Bytes& Srgb() {
  static const Bytes p = Saved(cmsCreate_sRGBProfile());
  return p;
}

// A CMYK profile of tables: each ink takes away its share of light, black from all three.
int CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* srgbToLab) {
  // Inks arrive as 0 (none) to 65535 (full), and light is what they leave. No cyan, full magenta
  // and yellow and no black give (1, 0, 0), pure red; full black makes k 0 and so all three
  // channels 0, whatever the other inks are.
  const double k = 1 - in[3] / 65535.0;
  const cmsFloat32Number rgb[3] = {static_cast<float>((1 - in[0] / 65535.0) * k),
                                   static_cast<float>((1 - in[1] / 65535.0) * k),
                                   static_cast<float>((1 - in[2] / 65535.0) * k)};
  cmsCIELab lab;
  cmsDoTransform(srgbToLab, rgb, &lab, 1);
  // Stores Lab in the version 4 16-bit encoding, which must agree with the version set on the
  // profile that holds the table. Returning 1 lets the sampling go on; 0 would stop it.
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

// Builds an output-class profile whose only colour data is a table from four inks to Lab. Having a
// table rather than a matrix is what makes Convert pick the perceptual intent for it.
const Bytes& CmykProfile() {
  static const Bytes p = [] {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_FLT, lab, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine grid points for each of four inks make 9 x 9 x 9 x 9 = 6561 nodes of three values. The
    // sampler calls CmykToLab for each node, with toLab as its cargo, so that transform has to
    // live until the sampling is done.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, CmykToLab, toLab, 0);
    // Curves on both sides, as the stored form of a table takes them.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    // Inserted at the beginning after the table, so these curves run before it. Null curves mean
    // identity: they fill the stored layout without changing a value.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // AToB0 is the perceptual direction from device to Lab. The tag write copies the pipeline, and
    // the pipeline owns its stages, so the one cmsPipelineFree below releases table and curves
    // together.
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    Describe(profile, "Test CMYK");
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return Saved(profile);
  }();
  return p;
}

// Little CMS's conversion of red-green-blue (or CMYK) pixels, as the join is to make it.
std::vector<Rgb> Convert(const Bytes& from, const Bytes& to, const std::vector<std::uint8_t>& in,
                         bool cmyk) {
  // Gives the reference the join is measured against. An unreadable profile is reported as a test
  // failure and yields an empty list, which Differences then reports as a size mismatch.
  cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), static_cast<cmsUInt32Number>(from.size()));
  cmsHPROFILE b = cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
  if (a == nullptr || b == nullptr) {
    ADD_FAILURE() << "a profile does not open";
    return {};
  }
  // A profile with a perceptual table is used through that table; a matrix profile has none and
  // goes by relative colorimetric. The intent and black point compensation shape the result, so a
  // change to either in the join shows up as differences beyond the tolerance.
  const int intent = cmsIsCLUT(a, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
                         ? INTENT_PERCEPTUAL
                         : INTENT_RELATIVE_COLORIMETRIC;
  cmsHTRANSFORM t = cmsCreateTransform(a, cmyk ? TYPE_CMYK_8 : TYPE_RGB_8, b, TYPE_RGB_8,
                                       static_cast<cmsUInt32Number>(intent),
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
  EXPECT_NE(t, nullptr);
  // Four bytes a pixel for CMYK, where 0 is no ink and 255 full ink, otherwise three. The output
  // is written straight into the Rgb array, so Rgb must stay three packed bytes in the order red,
  // green, blue.
  const std::size_t n = in.size() / (cmyk ? 4 : 3);
  std::vector<Rgb> out(n);
  cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(n));
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  return out;
}

// ---- Tagged picture files -----------------------------------------------------------------------

// Saturated and grey colours, where profiles differ most.
test::Image Swatches(int seed) {
  // The 24 pixels of a 6 by 4 picture run through these twelve colours twice. The seed shifts the
  // start: with seed 5 the first pixel is (200, 100, 50), so neighbouring inputs differ and a
  // swapped order would be noticed.
  static const std::array<Rgb, 12> kColours{{{0, 200, 0},
                                             {255, 0, 0},
                                             {0, 0, 255},
                                             {255, 255, 0},
                                             {0, 255, 255},
                                             {200, 100, 50},
                                             {7, 13, 250},
                                             {0, 0, 0},
                                             {255, 255, 255},
                                             {128, 128, 128},
                                             {30, 60, 90},
                                             {250, 200, 220}}};
  return test::MakeImage(6, 4, [seed](int x, int y) {
    return kColours[static_cast<std::size_t>(x + y * 6 + seed) % kColours.size()];
  });
}

// Lays out one PNG chunk: big-endian length, four-letter type, data, big-endian CRC. The length
// counts the data alone, while the CRC covers type and data. For 513 bytes the length is written
// 0, 0, 2, 1.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes out;
  const auto size = static_cast<std::uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(size >> s));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
  return out;
}

Bytes WithPngProfile(Bytes png, const Bytes* profile);

// Encodes the picture as red, green and blue samples and adds the profile, if there is one. With a
// null profile the result is the plain PNG, which the untagged cases rely on.
Bytes TaggedPng(const test::Image& image, const Bytes* profile) {
  test::PngSpec spec;
  spec.width = image.width;
  spec.height = image.height;
  spec.sample = [&image](int x, int y, int c) {
    const Rgb& p = image.at(x, y);
    return std::uint32_t{c == 0 ? p.r : c == 1 ? p.g : p.b};
  };
  return WithPngProfile(test::EncodePng(spec), profile);
}

Bytes WithPngProfile(Bytes png, const Bytes* profile) {
  if (profile == nullptr) return png;
  // The iCCP data starts with a profile name and its closing zero, then the compression method,
  // where 0 means deflate.
  Bytes data{'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
  // packed goes in as the room available and comes out as the bytes used, so only that many are
  // copied; the rest of the buffer is unused space.
  uLongf packed = compressBound(static_cast<uLong>(profile->size()));
  Bytes deflated(packed);
  compress(deflated.data(), &packed, profile->data(), static_cast<uLong>(profile->size()));
  data.insert(data.end(), deflated.begin(), deflated.begin() + static_cast<long>(packed));
  const Bytes chunk = Chunk("iCCP", data);
  // The signature takes 8 bytes and IHDR 25: length 4, type 4, data 13, CRC 4. The profile has to
  // stand before the palette and the image data, and this place at offset 33 precedes both.
  png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());  // after the signature and IHDR
  return png;
}

// APP2 "ICC_PROFILE" pieces after the start of image.
Bytes WithJpegProfile(Bytes jpeg, const Bytes& profile) {
  // A segment's 16-bit length can be at most 65535 and includes its own 2 bytes, the 12 of the
  // identifier and the 2 numbering bytes, which leaves 65519 for the profile.
  constexpr std::size_t kPiece = 65519;
  // Rounds up, so a profile of 600 bytes takes one piece and one of 65520 takes two.
  const std::size_t pieces = (profile.size() + kPiece - 1) / kPiece;
  Bytes segments;
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::size_t from = k * kPiece, n = std::min(kPiece, profile.size() - from);
    // The two marker bytes are not counted. For a 600-byte profile the length is 616, written high
    // byte first as 0x02, 0x68.
    const std::size_t length = 2 + 12 + 2 + n;
    const char id[] = "ICC_PROFILE";
    segments.insert(segments.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(length)});
    // Twelve bytes, since the identifier's closing zero belongs to it.
    segments.insert(segments.end(), id, id + 12);
    // Pieces are numbered from 1, and each also carries the total, which lets a reader put them in
    // order and see that none is lacking.
    segments.push_back(static_cast<std::uint8_t>(k + 1));
    segments.push_back(static_cast<std::uint8_t>(pieces));
    segments.insert(segments.end(), profile.begin() + static_cast<long>(from),
                    profile.begin() + static_cast<long>(from + n));
  }
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

// A lossless WebP with an ICCP chunk (the extended layout).
Bytes TaggedWebp(const test::Image& image, const Bytes& profile) {
  // Encodes a plain lossless file, takes its image chunk out, and wraps that again behind a VP8X
  // header and the profile. The chunk order matters: VP8X first, then ICCP, then the image.
  std::vector<std::uint8_t> rgb;
  for (const Rgb& p : image.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGB(rgb.data(), image.width, image.height, image.width * 3, &out);
  const Bytes plain(out, out + size);
  WebPFree(out);
  const Bytes vp8l(plain.begin() + 12, plain.end());  // the image chunk after RIFF....WEBP
  Bytes vp8x(10, 0);
  vp8x[0] = 0x20;  // a profile follows
  // The canvas size is stored less one, in three little-endian bytes each. A 6 by 4 picture gives
  // 5, 0, 0 and 3, 0, 0.
  const auto w = static_cast<std::uint32_t>(image.width - 1),
             h = static_cast<std::uint32_t>(image.height - 1);
  for (int k = 0; k < 3; ++k) {
    vp8x[static_cast<std::size_t>(4 + k)] = static_cast<std::uint8_t>(w >> (8 * k));
    vp8x[static_cast<std::size_t>(7 + k)] = static_cast<std::uint8_t>(h >> (8 * k));
  }
  // RIFF sizes are little-endian, unlike those of PNG. Data of odd length gets a zero after it so
  // the next chunk starts at an even offset, but the size written leaves that byte out.
  auto riffChunk = [](const char* type, const Bytes& data) {
    Bytes c(type, type + 4);
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int k = 0; k < 4; ++k) c.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) c.push_back(0);
    return c;
  };
  Bytes body{'W', 'E', 'B', 'P'};
  for (const Bytes& c : {riffChunk("VP8X", vp8x), riffChunk("ICCP", profile)}) {
    body.insert(body.end(), c.begin(), c.end());
  }
  body.insert(body.end(), vp8l.begin(), vp8l.end());
  Bytes file{'R', 'I', 'F', 'F'};
  // The outer size counts from the WEBP letters on, not the 8 bytes of RIFF and size before them.
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Writes the picture as a single strip of interleaved 8-bit rows, top to bottom. It returns void
// because ASSERT_NE leaves by a plain return.
void WriteTaggedTiff(const std::string& path, const test::Image& image, const Bytes& profile) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
               profile.data());
  for (int y = 0; y < image.height; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < image.width; ++x)
      row.insert(row.end(), {image.at(x, y).r, image.at(x, y).g, image.at(x, y).b});
    TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tiff);
}

// The inks a CMYK JPEG holds, as its decoder gives them (0 no ink).
std::vector<std::uint8_t> JpegInks(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Must come after the header is read, which sets a default output space, and before
  // decompression starts. Files stored as YCCK are turned into CMYK by the decoder this way too.
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  // The output sizes are only settled once decompression has started, so the buffer is sized here
  // and not after the header.
  std::vector<std::uint8_t> inks(std::size_t{cinfo.output_width} * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &inks[std::size_t{cinfo.output_scanline} * cinfo.output_width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // A CMYK JPEG with an Adobe marker stores its inks inverted, 255 for none. Turning 255 into 0
  // gives the sense Little CMS expects of 8-bit CMYK.
  const bool inverted = cinfo.saw_Adobe_marker != 0;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (inverted) {
    for (auto& v : inks) v = static_cast<std::uint8_t>(255 - v);
  }
  return inks;
}

// ---- Runs -------------------------------------------------------------------------------------

struct Notes final : JoinEvents {
  std::vector<std::string> ignored;
  int failures = 0;
  void Failed(const Diagnostic&) override { ++failures; }
  void ColourProfileIgnored(const std::string& path, const std::string& reason) override {
    ignored.push_back(path + ": " + reason);
  }
};

JoinRequest Request(const std::vector<std::string>& inputs, const std::string& output,
                    ColourSpaceChoice choice = ColourSpaceChoice::kAuto) {
  JoinRequest request;
  request.inputs = inputs;
  request.outputFile = output;
  request.choices.colourSpace = choice;
  // Without loss the WebP outputs can be compared pixel by pixel, as the other formats are.
  request.lossless = true;  // WebP
  return request;
}

// The pixels of a lossless picture, top-down, left to right.
std::vector<Rgb> Pixels(const platform::Bitmap& picture, int x0, int width) {
  std::vector<Rgb> out;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.TopRow(y);
    for (int x = x0; x < x0 + width; ++x)
      out.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return out;
}

std::vector<std::uint8_t> Numbers(const std::vector<Rgb>& pixels) {
  std::vector<std::uint8_t> out;
  for (const Rgb& p : pixels) out.insert(out.end(), {p.r, p.g, p.b});
  return out;
}

// Returns an empty string when each pixel is within the tolerance, otherwise the first pixel that
// is not. The distance is the largest of the three channel differences, not their sum: (10, 12, 9)
// for (10, 10, 10) is 2 and passes at tolerance 2.
std::string Differences(const std::vector<Rgb>& got, const std::vector<Rgb>& want, int tolerance) {
  if (got.size() != want.size()) return "sizes differ";
  for (std::size_t i = 0; i < got.size(); ++i) {
    const int d = std::max({std::abs(got[i].r - want[i].r), std::abs(got[i].g - want[i].g),
                            std::abs(got[i].b - want[i].b)});
    if (d > tolerance) {
      return "pixel " + std::to_string(i) + ": (" + std::to_string(got[i].r) + "," +
             std::to_string(got[i].g) + "," + std::to_string(got[i].b) + ") for (" +
             std::to_string(want[i].r) + "," + std::to_string(want[i].g) + "," +
             std::to_string(want[i].b) + ")";
    }
  }
  return {};
}

enum class Tag { kNone, kSrgb, kAdobe, kRomm, kP3 };

// Null stands for a picture without a profile, which the file writers for PNG and JPEG take as
// such.
const Bytes* ProfileOf(Tag tag) {
  switch (tag) {
    case Tag::kSrgb:
      return &Srgb();
    case Tag::kAdobe:
      return &AdobeRgb();
    case Tag::kRomm:
      return &RommRgb();
    case Tag::kP3:
      return &DisplayP3();
    case Tag::kNone:
      break;
  }
  return nullptr;
}

// The webp and tif formats need a tag, as their writers here have no untagged form; the test
// asserts it.
struct Input {
  const char* format;  // png, jpg, webp, tif
  Tag tag;
};

struct ColourCase {
  const char* name;
  std::vector<Input> inputs;
  const char* output;  // extension
  ColourSpaceChoice choice;
  Tag space;  // the output's colours (kNone: the numbers as stored)
  bool embedded;
};

// Makes googletest print the case's name in messages in place of the raw bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class ColourSpaceTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourSpaceTest, PicturesJoinAsTheirProfilesMeanThem) {
  const ColourCase& c = GetParam();
  test::TempDir dir;
  std::vector<std::string> paths;
  std::vector<std::vector<Rgb>> stored;  // each input's numbers as its decoder gives them
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    const Input& in = c.inputs[i];
    // A different seed for each input, 0, 5, 10, keeps the pictures distinguishable in the joined
    // row.
    const test::Image image = Swatches(static_cast<int>(i) * 5);
    const std::string path = dir.file("in" + std::to_string(i) + "." + in.format);
    const Bytes* profile = ProfileOf(in.tag);
    const std::string format = in.format;
    if (format == "png") {
      test::WriteFile(path, TaggedPng(image, profile));
    } else if (format == "jpg") {
      test::JpegSpec spec;
      // Even at this quality a JPEG does not return the exact swatches. That is why the expected
      // values start from the decoded file further down and not from the image made here.
      spec.quality = 100;
      const Bytes jpeg = test::EncodeJpeg(image, spec);
      test::WriteFile(path, profile ? WithJpegProfile(jpeg, *profile) : jpeg);
    } else if (format == "webp") {
      ASSERT_NE(profile, nullptr);
      test::WriteFile(path, TaggedWebp(image, *profile));
    } else {
      ASSERT_NE(profile, nullptr);
      WriteTaggedTiff(path, image, *profile);
    }
    paths.push_back(path);
    stored.push_back(Pixels(*platform::LoadPicture(path), 0, image.width));
  }
  const std::string output = dir.file(std::string("joined.") + c.output);
  Notes notes;
  const JoinResult result = Join(Request(paths, output, c.choice), notes, [] { return false; });
  ASSERT_EQ(result.failures, 0);
  EXPECT_TRUE(notes.ignored.empty());

  const platform::PictureInfo info = platform::ProbePicture(output);
  // A kept profile has to come back byte for byte, not merely as an equivalent one. Where the
  // output is sRGB no profile is written at all.
  if (c.embedded) {
    ASSERT_TRUE(info.colour.icc);
    EXPECT_EQ(*info.colour.icc, *ProfileOf(c.space));
  } else {
    EXPECT_FALSE(info.colour.icc);
  }
  const auto joined = platform::LoadPicture(output);
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    // An untagged picture is taken as sRGB, so beside two Display P3 pictures its numbers are
    // converted from sRGB into P3.
    const Tag from = c.inputs[i].tag == Tag::kNone ? Tag::kSrgb : c.inputs[i].tag;
    std::vector<Rgb> want = stored[i];
    const bool passes =
        c.space == Tag::kNone || from == c.space || (from == Tag::kSrgb && c.space == Tag::kSrgb);
    // A picture already in the output's colours must pass through untouched, tolerance 0; a
    // converted one may be 2 levels off. In SrgbTagBesideAShared the first input is converted into
    // ROMM and the second has to match exactly. Each input is 6 pixels wide, so input i starts at
    // column 6 * i.
    if (!passes) want = Convert(*ProfileOf(from), *ProfileOf(c.space), Numbers(stored[i]), false);
    // Outputs are lossless but for GIF's table, which holds these few colours exactly.
    EXPECT_EQ(Differences(Pixels(*joined, static_cast<int>(i) * 6, 6), want, passes ? 0 : 2), "");
  }
}

// Under kAuto, sRGB-tagged and untagged pictures do not stand in the way of a shared profile: they
// are converted into it. Two different profiles other than sRGB lead to sRGB, and so do GIF and
// BMP outputs even when the profile is shared.
INSTANTIATE_TEST_SUITE_P(
    Runs, ColourSpaceTest,
    ::testing::Values(ColourCase{"SharedAdobeKept",
                                 {{"png", Tag::kAdobe}, {"png", Tag::kAdobe}},
                                 "png",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kAdobe,
                                 true},
                      ColourCase{"SharedP3KeptUntaggedConverted",
                                 {{"jpg", Tag::kP3}, {"png", Tag::kNone}, {"png", Tag::kP3}},
                                 "png",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kP3,
                                 true},
                      ColourCase{"SrgbTagBesideAShared",
                                 {{"png", Tag::kSrgb}, {"tif", Tag::kRomm}},
                                 "tif",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kRomm,
                                 true},
                      ColourCase{"MixedIntoSrgb",
                                 {{"png", Tag::kAdobe}, {"webp", Tag::kRomm}},
                                 "png",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kSrgb,
                                 false},
                      ColourCase{"WebpAndTiffInputs",
                                 {{"webp", Tag::kP3}, {"tif", Tag::kAdobe}},
                                 "webp",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kSrgb,
                                 false},
                      ColourCase{"SharedIntoGifIsSrgb",
                                 {{"png", Tag::kAdobe}, {"png", Tag::kAdobe}},
                                 "gif",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kSrgb,
                                 false},
                      ColourCase{"SharedIntoBitmapIsSrgb",
                                 {{"png", Tag::kRomm}, {"jpg", Tag::kRomm}},
                                 "bmp",
                                 ColourSpaceChoice::kAuto,
                                 Tag::kSrgb,
                                 false},
                      ColourCase{"SrgbChosen",
                                 {{"png", Tag::kAdobe}, {"png", Tag::kAdobe}},
                                 "png",
                                 ColourSpaceChoice::kSrgb,
                                 Tag::kSrgb,
                                 false},
                      ColourCase{"NumbersAsStored",
                                 {{"png", Tag::kAdobe}, {"png", Tag::kRomm}},
                                 "png",
                                 ColourSpaceChoice::kNone,
                                 Tag::kNone,
                                 false}),
    [](const ::testing::TestParamInfo<ColourCase>& p) { return std::string(p.param.name); });

// What reads as sRGB joins byte for byte as the untagged copy does: an sRGB profile, a damaged
// profile (told as a plain note, never a failure), and any profile when numbers are kept.
TEST(ColourSpace, WhatMeansSrgbGivesTheBytesOfTheUntaggedJoin) {
  test::TempDir dir;
  // Neither of these can be used: 600 equal bytes lack the signature of an ICC header, and the cut
  // profile is shorter than the size its own header declares.
  const Bytes garbage(600, 0x5A);
  Bytes cut = AdobeRgb();
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    const Bytes* profile;
    ColourSpaceChoice choice;
    bool noted;
  } cases[] = {{"srgb", &Srgb(), ColourSpaceChoice::kAuto, false},
               {"garbage", &garbage, ColourSpaceChoice::kAuto, true},
               {"cut", &cut, ColourSpaceChoice::kSrgb, true},
               {"none", &AdobeRgb(), ColourSpaceChoice::kNone, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* format : {"png", "jpg"}) {
      const test::Image image = Swatches(3);
      test::JpegSpec spec;
      const Bytes plain =
          std::string(format) == "png" ? TaggedPng(image, nullptr) : test::EncodeJpeg(image, spec);
      // The tagged JPEG is the plain one with segments inserted, not a second encoding, so both
      // hold the same compressed picture and any difference in the joins comes from the profile.
      const Bytes tagged = std::string(format) == "png" ? TaggedPng(image, c.profile)
                                                        : WithJpegProfile(plain, *c.profile);
      const std::string untaggedPath = dir.file(std::string("plain.") + format);
      const std::string taggedPath = dir.file(std::string(c.name) + "." + format);
      test::WriteFile(untaggedPath, plain);
      test::WriteFile(taggedPath, tagged);
      Notes a, b;
      // The first join uses the untagged file twice, the second puts the tagged file in its first
      // place. Comparing whole files also catches an embedded profile, which pixels alone would
      // not show.
      ASSERT_EQ(Join(Request({untaggedPath, untaggedPath}, dir.file("a.png"), c.choice), a,
                     [] { return false; })
                    .failures,
                0);
      ASSERT_EQ(Join(Request({taggedPath, untaggedPath}, dir.file("b.png"), c.choice), b,
                     [] { return false; })
                    .failures,
                0);
      EXPECT_EQ(test::ReadFile(dir.file("a.png")), test::ReadFile(dir.file("b.png")));
      // Only one of the two inputs carries a profile, so a damaged one gives exactly one note.
      EXPECT_EQ(b.ignored.size(), c.noted ? 1u : 0u);
    }
  }
}

// A CMYK JPEG with its profile goes through the profile, not the plain inversion of its inks.
TEST(ColourSpace, CmykJpegGoesThroughItsProfile) {
  test::TempDir dir;
  test::JpegSpec spec;
  spec.quality = 100;
  spec.cmyk = test::JpegSpec::kAdobeCmyk;
  const test::Image image = Swatches(1);
  const Bytes jpeg = WithJpegProfile(test::EncodeJpeg(image, spec), CmykProfile());
  const std::string path = dir.file("cmyk.jpg");
  test::WriteFile(path, jpeg);
  for (const char* output : {"joined.png", "joined.bmp"}) {
    SCOPED_TRACE(output);
    Notes notes;
    ASSERT_EQ(Join(Request({path}, dir.file(output)), notes, [] { return false; }).failures, 0);
    EXPECT_TRUE(notes.ignored.empty());
    const auto joined = platform::LoadPicture(dir.file(output));
    // The expected colours start from the decoded inks and not from the swatches, since turning
    // the picture into CMYK and compressing it have already changed it.
    const auto want = Convert(CmykProfile(), Srgb(), JpegInks(jpeg), true);
    EXPECT_EQ(Differences(Pixels(*joined, 0, image.width), want, 2), "");
  }
}

// A shared profile too large for the output's place for one (a JPEG holds 255 pieces) is not
// kept: the run goes into sRGB rather than write a file its encoder refuses.
TEST(ColourSpace, ASharedProfileTooLargeToEmbedGivesSrgb) {
  platform::ColourTag tag;
  tag.icc = std::make_shared<const Bytes>(AdobeRgb());
  const std::size_t size = AdobeRgb().size();
  // The last argument is the largest profile the output can hold, and the limit is inclusive: a
  // profile of exactly that size is kept and its pictures need no row conversion. One byte less
  // and both go into sRGB, so the first item now has a conversion.
  const ColourPlan fits = PlanColours({&tag, &tag}, ColourSpaceChoice::kAuto, size);
  EXPECT_TRUE(fits.embedded);
  EXPECT_FALSE(fits.items[0].rows);
  const ColourPlan tooLarge = PlanColours({&tag, &tag}, ColourSpaceChoice::kAuto, size - 1);
  EXPECT_FALSE(tooLarge.embedded);
  EXPECT_EQ(tooLarge.outputName, "sRGB");
  EXPECT_TRUE(tooLarge.items[0].rows);
}

// Pictures many bands tall, side by side, each converted in the bands where it is drawn: wide
// enough for every vector path and its leftover pixels, one with alpha (laid over the
// background after its conversion, or kept in a transparent run), one untagged, and one cut
// short, whose rows before the damage are converted and whose place below is the background.
// Each picture's pixels are its numbers converted by the same conversion, exactly.
TEST(ColourSpace, BandsConvertEachPictureWhereItIsDrawn) {
  // The joined picture is 70 + 37 + 20 + 45 = 172 pixels wide, 516 bytes a row at three bytes a
  // pixel, so 3000 bytes have room for five whole rows of the 300. The destructor sets 0 and false
  // again even when an ASSERT leaves the test early, so later tests do not inherit these settings.
  struct SmallBands {
    SmallBands() { SetBandBytes(3000), SetBandPoison(true); }
    ~SmallBands() { SetBandBytes(0), SetBandPoison(false); }
  } small;
  struct Picture {
    const Bytes* profile;
    int width, height;
    bool alpha, cut;
    std::vector<std::uint8_t> rgba;  // as stored, top-down
  };
  std::vector<Picture> pictures{{&AdobeRgb(), 70, 300, false, false, {}},
                                {&DisplayP3(), 37, 180, true, false, {}},
                                {nullptr, 20, 250, false, false, {}},
                                {&AdobeRgb(), 45, 260, false, true, {}}};
  test::TempDir dir;
  std::vector<std::string> paths;
  // A fixed start makes each run produce the same pictures. The noise also keeps the blue channel
  // from compressing well, so the file grows fairly evenly with the rows and cutting it by bytes
  // cuts the picture part way down.
  unsigned noise = 99;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Picture& p = pictures[i];
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        noise = noise * 1103515245u + 12345u;
        p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(x * 255 / p.width),
                                     static_cast<std::uint8_t>(y * 255 / p.height),
                                     static_cast<std::uint8_t>(noise >> 24),
                                     static_cast<std::uint8_t>(p.alpha ? (noise >> 16) : 255)});
      }
    }
    test::PngSpec spec;
    spec.width = p.width;
    spec.height = p.height;
    // PNG colour type 6 has alpha and 2 does not, so the fourth stored value is read only for the
    // picture with alpha.
    spec.colourType = p.alpha ? 6 : 2;
    spec.sample = [&p](int x, int y, int c) {
      return std::uint32_t{p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + c]};
    };
    Bytes png = WithPngProfile(test::EncodePng(spec), p.profile);
    // Keeps the first 60 percent of the file: header and profile stay whole, the image data breaks
    // off.
    if (p.cut) png.resize(png.size() * 6 / 10);
    paths.push_back(dir.file("in" + std::to_string(i) + ".png"));
    test::WriteFile(paths.back(), png);
  }
  // Each picture's numbers converted into sRGB, the alpha left.
  for (Picture& p : pictures) {
    // The untagged picture already counts as sRGB and its numbers stay as they are.
    if (p.profile == nullptr) continue;
    std::string problem;
    // This is the join's own conversion class rather than Little CMS called directly, so the
    // comparison below can ask for equal values instead of allowing 2 levels.
    const auto conversion = colour::ColourConversion::Make(
        colour::IccProfile::Open(std::make_shared<const Bytes>(*p.profile), problem),
        colour::IccProfile::Srgb(), problem);
    ASSERT_NE(conversion, nullptr) << problem;
    for (int y = 0; y < p.height; ++y) {
      std::uint8_t* row = p.rgba.data() + static_cast<std::size_t>(y) * p.width * 4;
      for (int x = 0; x < p.width; ++x) std::swap(row[4 * x], row[4 * x + 2]);  // into BGRA
      // Works in place on one row of four-byte pixels. It expects blue first, hence the swap
      // before it and the one after, which returns to the order of the PNG read back below.
      conversion->ConvertRow(row, p.width, 4);
      for (int x = 0; x < p.width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
    }
  }
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    const std::string output = dir.file(transparent ? "clear.png" : "opaque.png");
    JoinRequest request = Request(paths, output);
    if (transparent) request.choices.background = {0, 0, 0, 0};
    Notes notes;
    const JoinResult result = Join(request, notes, [] { return false; });
    EXPECT_EQ(result.failures, 1);  // the picture cut short
    // libpng's simplified reader needs a zeroed struct with the version set. The format is chosen
    // between begin and finish, so the opaque output is read as four channels too, with alpha 255.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, output.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> joined(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, joined.data(), 0, nullptr));
    const auto width = static_cast<int>(image.width);
    const auto at = [&](int x, int y) {
      return &joined[(static_cast<std::size_t>(y) * width + x) * 4];
    };
    // The untagged picture covers columns 107 to 126 and 250 rows, while the tallest is 300, so
    // row 299 in column 107 can only be background.
    const std::uint8_t* background = at(70 + 37, 299);  // below the untagged picture
    int left = 0;
    for (const Picture& p : pictures) {
      int rowsDrawn = p.height;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const std::uint8_t* want = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
          std::array<std::uint8_t, 4> expected{want[0], want[1], want[2], want[3]};
          // In the opaque run the already converted colour is blended by its alpha and the result
          // is solid. In the transparent run all four values must survive as they are, the colour
          // of pixels with alpha 0 included.
          if (!transparent) {
            for (int c = 0; c < 3; ++c) expected[c] = test::Over240(want[c], want[3]);
            expected[3] = 255;
          }
          const std::uint8_t* got = at(left + x, y);
          const bool same = std::equal(expected.begin(), expected.end(), got);
          // The row where the damage begins is not known beforehand, so the first mismatch in the
          // cut picture sets it. From that pixel on only background is accepted. For whole
          // pictures rowsDrawn stays at the full height and each pixel must match.
          if (p.cut && !same && rowsDrawn == p.height) rowsDrawn = y;
          if (y >= rowsDrawn) {
            ASSERT_TRUE(std::equal(background, background + 4, got)) << left + x << "," << y;
          } else {
            ASSERT_TRUE(same) << "pixel " << left + x << "," << y << ": " << int(got[0]) << ","
                              << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
          }
        }
      }
      if (p.cut) {
        // Guards the search above: without it a picture that was never drawn would pass as all
        // background. More than 20 of the 260 rows must be right, and at least one must be
        // missing.
        EXPECT_TRUE(rowsDrawn > 20 && rowsDrawn < p.height) << rowsDrawn;
      }
      left += p.width;
    }
  }
}

}  // namespace
}  // namespace jx
