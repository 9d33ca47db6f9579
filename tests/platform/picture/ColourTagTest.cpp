// What each reader tells of a picture's colours: its ICC profile as stored (a JPEG's pieces put
// together in their order), profiles the file cannot give whole marked damaged while the picture
// still reads, PNG's sRGB chunk, HEIF's colour description, and CMYK JPEG inks handed to a
// given conversion.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BmpCases.h"
#include "PictureFixtures.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureReader.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Arbitrary(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  unsigned v = seed;
  for (auto& b : bytes) {
    v = v * 1103515245u + 12345u;
    b = std::uint8_t(v >> 16);
  }
  return bytes;
}

// An APP2 segment holding piece `number` of `total` of a profile.
Bytes IccPiece(int number, int total, const Bytes& data) {
  Bytes segment{'I',
                'C',
                'C',
                '_',
                'P',
                'R',
                'O',
                'F',
                'I',
                'L',
                'E',
                0,
                std::uint8_t(number),
                std::uint8_t(total)};
  segment.insert(segment.end(), data.begin(), data.end());
  return segment;
}

// `bytes` with a chunk put in right after IHDR.
Bytes WithPngChunk(Bytes bytes, const char* type, const Bytes& data) {
  Bytes chunk(8);
  const auto size = std::uint32_t(data.size());
  for (int i = 0; i < 4; ++i) chunk[std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
  std::memcpy(chunk.data() + 4, type, 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const auto crc = std::uint32_t(crc32_z(0, chunk.data() + 4, chunk.size() - 4));
  for (int i = 0; i < 4; ++i) chunk.push_back(std::uint8_t(crc >> (24 - 8 * i)));
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // signature and IHDR
  return bytes;
}

// An iCCP chunk's data: a name, its end, the compression method, then `stream`.
Bytes IccpData(int method, const Bytes& stream) {
  Bytes data{'p', 'r', 'o', 'f', 0, std::uint8_t(method)};
  data.insert(data.end(), stream.begin(), stream.end());
  return data;
}

Bytes Deflated(const Bytes& bytes) {
  uLongf size = compressBound(bytes.size());
  Bytes out(size);
  compress2(out.data(), &size, bytes.data(), bytes.size(), 9);
  out.resize(size);
  return out;
}

// A lossless WebP of `image` with `profile` in an ICCP chunk, put there by libwebpmux.
Bytes WebpWithProfile(const test::Image& image, const Bytes& profile) {
  const Bytes plain = test::EncodeWebp(image, {}, true, 0);
  const WebPData bitstream{plain.data(), plain.size()};
  WebPMux* mux = WebPMuxCreate(&bitstream, 1);
  const WebPData icc{profile.data(), profile.size()};
  WebPMuxSetChunk(mux, "ICCP", &icc, 1);
  WebPData out{};
  WebPMuxAssemble(mux, &out);
  Bytes bytes(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return bytes;
}

struct ColourCase {
  std::string name;
  Bytes bytes;
  Bytes plain;  // the same picture without any colour data
  std::shared_ptr<const Bytes> icc = nullptr;
  bool damaged = false;
  bool srgbChunk = false;
  bool cmyk = false;
};

std::vector<ColourCase> ColourCases() {
  const test::Image g = test::Gradient(24, 16);
  const test::Image p = test::Pattern(12, 9);
  const auto profile = std::make_shared<const Bytes>(test::AdobeRgbProfile());
  // Past the 65519 bytes one APP2 marker holds: four pieces.
  const auto bulky = std::make_shared<const Bytes>(Arbitrary(200000, 1));
  const Bytes first = Arbitrary(300, 2), second = Arbitrary(200, 3);
  auto both = std::make_shared<Bytes>(first);
  both->insert(both->end(), second.begin(), second.end());

  std::vector<ColourCase> cases;
  const Bytes jpeg = test::EncodeJpeg(g, {});
  auto jpegWith = [&](test::JpegSpec spec) { return test::EncodeJpeg(g, spec); };
  cases.push_back({"JpegProfile", jpegWith({.iccProfile = *profile}), jpeg, profile});
  cases.push_back({"JpegProfileInFourPieces", jpegWith({.iccProfile = *bulky}), jpeg, bulky});
  cases.push_back({"JpegPiecesOutOfOrder",
                   jpegWith({.app2 = {IccPiece(2, 2, second), IccPiece(1, 2, first)}}), jpeg,
                   both});
  cases.push_back({"JpegNoProfile", jpeg, jpeg});
  const std::vector<std::pair<std::string, std::vector<Bytes>>> damagedJpegs = {
      {"JpegPieceMissing", {IccPiece(1, 2, first)}},
      {"JpegPieceTwice", {IccPiece(1, 2, first), IccPiece(1, 2, first), IccPiece(2, 2, second)}},
      {"JpegPiecesDisagreeOnTheirCount", {IccPiece(1, 2, first), IccPiece(2, 3, second)}},
      {"JpegPieceNumberedZero", {IccPiece(0, 1, first)}},
      {"JpegPiecePastItsCount", {IccPiece(2, 1, first)}},
      {"JpegPieceWithoutItsNumbers",
       {Bytes{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0}}},
      {"JpegEmptyProfile", {IccPiece(1, 1, {})}},
  };
  for (const auto& [name, app2] : damagedJpegs) {
    cases.push_back({name, jpegWith({.app2 = app2}), jpeg, nullptr, true});
  }
  for (const auto kind :
       {test::JpegSpec::kAdobeCmyk, test::JpegSpec::kAdobeYcck, test::JpegSpec::kPlainCmyk}) {
    const Bytes cmyk = jpegWith({.cmyk = kind});
    cases.push_back(
        {"JpegCmyk" + std::to_string(int(kind)), cmyk, cmyk, nullptr, false, false, true});
  }
  cases.push_back({"JpegCmykProfile",
                   jpegWith({.cmyk = test::JpegSpec::kAdobeCmyk, .iccProfile = *bulky}),
                   jpegWith({.cmyk = test::JpegSpec::kAdobeCmyk}), bulky, false, false, true});

  test::PngSpec png;
  png.width = p.width;
  png.height = p.height;
  png.sample = [&](int x, int y, int c) {
    const test::Rgb v = p.at(x, y);
    return std::uint32_t(c == 0 ? v.r : c == 1 ? v.g : v.b);
  };
  const Bytes plainPng = test::EncodePng(png);
  test::PngSpec withProfile = png, withSrgb = png;
  withProfile.iccProfile = *profile;
  withSrgb.srgbChunk = true;
  cases.push_back({"PngProfile", test::EncodePng(withProfile), plainPng, profile});
  cases.push_back({"PngSrgbChunk", test::EncodePng(withSrgb), plainPng, nullptr, false, true});
  cases.push_back({"PngNoProfile", plainPng, plainPng});
  // Damaged with a sound checksum: the chunk's contents are at fault, not its storage.
  const Bytes packed = Deflated(*profile);
  const Bytes whole = IccpData(0, packed);
  const std::vector<std::pair<std::string, Bytes>> damagedPngs = {
      {"PngProfileThatDoesNotInflate", IccpData(0, Arbitrary(400, 4))},
      {"PngProfileCutShort", IccpData(0, Bytes(packed.begin(), packed.begin() + 100))},
      {"PngProfileOfAnUnknownCompression", IccpData(1, packed)},
      {"PngProfileWithoutAName", Bytes(whole.begin() + 4, whole.end())},
      {"PngProfileNameWithoutItsEnd", Bytes(100, 'a')},
  };
  for (const auto& [name, data] : damagedPngs) {
    cases.push_back({name, WithPngChunk(plainPng, "iCCP", data), plainPng, nullptr, true});
  }
  {
    // Two profiles: the file contradicts itself.
    const Bytes one = WithPngChunk(plainPng, "iCCP", IccpData(0, packed));
    cases.push_back({"PngTwoProfiles", WithPngChunk(one, "iCCP", IccpData(0, packed)), plainPng,
                     nullptr, true});
  }

  const Bytes plainWebp = test::EncodeWebp(p, {}, true, 0);
  const Bytes webp = WebpWithProfile(p, *profile);
  cases.push_back({"WebpProfile", webp, plainWebp, profile});
  cases.push_back({"WebpNoProfile", plainWebp, plainWebp});
  {
    // The header announces a profile the file does not hold.
    Bytes renamed = webp;
    static constexpr char kChunk[] = "ICCP";
    const auto at = std::search(renamed.begin(), renamed.end(), kChunk, kChunk + 4);
    std::memcpy(&*at, "ICCX", 4);
    cases.push_back({"WebpAnnouncedProfileMissing", renamed, plainWebp, nullptr, true});
  }

  test::TiffSpec tiff{.width = p.width, .height = p.height, .sample = [&](int x, int y, int c) {
                        const test::Rgb v = p.at(x, y);
                        return std::uint32_t(c == 0 ? v.r : c == 1 ? v.g : v.b);
                      }};
  const Bytes plainTiff = test::EncodeTiff({tiff});
  tiff.iccProfile = *profile;
  cases.push_back({"TiffProfile", test::EncodeTiff({tiff}), plainTiff, profile});
  cases.push_back({"TiffNoProfile", plainTiff, plainTiff});
  return cases;
}

platform::PictureInfo Probe(const Bytes& bytes) {
  return platform::ProbePictureData(bytes.data(), bytes.size(), "colours");
}

// Each case's tag, from the probe and from rows opened; its pixels are the same picture's
// without the colour data.
TEST(ColourTag, EachReaderTellsTheColoursItsFileHolds) {
  for (const ColourCase& c : ColourCases()) {
    SCOPED_TRACE(c.name);
    const platform::PictureInfo probed = Probe(c.bytes);
    const auto rows = platform::Open(c.bytes.data(), c.bytes.size(), "colours");
    for (const platform::ColourTag& tag : {probed.colour, rows->Info().colour}) {
      if (c.icc == nullptr) {
        EXPECT_EQ(tag.icc, nullptr);
      } else {
        ASSERT_NE(tag.icc, nullptr);
        EXPECT_EQ(tag.icc->size(), c.icc->size());
        EXPECT_TRUE(*tag.icc == *c.icc);
      }
      EXPECT_EQ(tag.damaged, c.damaged);
      EXPECT_EQ(tag.srgbChunk, c.srgbChunk);
      EXPECT_EQ(tag.cmyk, c.cmyk);
      EXPECT_EQ(tag.primaries, 0);
      EXPECT_EQ(tag.transfer, 0);
    }
    const auto picture = platform::LoadPictureData(c.bytes.data(), c.bytes.size(), "colours");
    const auto plain = platform::LoadPictureData(c.plain.data(), c.plain.size(), "plain");
    ASSERT_EQ(picture->SizeImage(), plain->SizeImage());
    EXPECT_EQ(std::memcmp(picture->Bits(), plain->Bits(), std::size_t(plain->SizeImage())), 0);
  }
}

TEST(ColourTag, GifAndBitmapFilesSayNothing) {
  for (const test::PictureCase& c : test::CodecCases()) {
    if (c.name.rfind("Gif", 0) != 0) continue;
    SCOPED_TRACE(c.name);
    const platform::PictureInfo info = Probe(c.bytes);
    EXPECT_EQ(info.colour.icc, nullptr);
    EXPECT_FALSE(info.colour.damaged || info.colour.srgbChunk || info.colour.cmyk);
  }
  for (const test::PictureCase& c : test::BmpCases()) {
    SCOPED_TRACE(c.name);
    const platform::PictureInfo info = Probe(c.bytes);
    EXPECT_EQ(info.colour.icc, nullptr);
    EXPECT_FALSE(info.colour.damaged);
  }
}

// HEIF's profile, or without one its colour description's code points. (libheif here writes
// a HEIC's description into the coded stream, not as a box: only the AVIF files have one.)
TEST(ColourTag, HeifGivesItsProfileElseItsColourDescription) {
  const test::Image g = test::Gradient(32, 24);
  const Bytes profile = test::AdobeRgbProfile();
  int made = 0;
  for (const bool av1 : {false, true}) {
    SCOPED_TRACE(av1 ? "AVIF" : "HEIC");
    const Bytes withProfile = test::EncodeHeifColour(g, av1, profile, 0, 0);
    const Bytes withNclx = test::EncodeHeifColour(g, av1, {}, 9, 16);        // BT.2020, PQ
    const Bytes withBoth = test::EncodeHeifColour(g, av1, profile, 12, 13);  // P3, sRGB curve
    if (withProfile.empty()) continue;
    ++made;
    for (const Bytes* file : {&withProfile, &withBoth}) {
      const platform::ColourTag tag = Probe(*file).colour;
      ASSERT_NE(tag.icc, nullptr);
      EXPECT_TRUE(*tag.icc == profile);
      EXPECT_EQ(tag.primaries, 0);
      EXPECT_EQ(tag.transfer, 0);
      EXPECT_FALSE(tag.damaged);
    }
    if (!av1) continue;
    const platform::ColourTag tag = Probe(withNclx).colour;
    EXPECT_EQ(tag.icc, nullptr);
    EXPECT_EQ(tag.primaries, 9);
    EXPECT_EQ(tag.transfer, 16);
    const auto rows = platform::Open(withNclx.data(), withNclx.size(), "nclx");
    EXPECT_EQ(rows->Info().colour.primaries, 9);
  }
  if (made == 0) GTEST_SKIP() << "libheif here has no HEIC or AVIF encoder";
}

// ---- CMYK -----------------------------------------------------------------------------------

// The values a CMYK JPEG stores, decoded by libjpeg at 1/denominator.
std::vector<Bytes> StoredCmyk(const Bytes& file, unsigned denominator) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_CMYK;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denominator;
  jpeg_start_decompress(&cinfo);
  std::vector<Bytes> rows;
  while (cinfo.output_scanline < cinfo.output_height) {
    Bytes row(std::size_t(cinfo.output_width) * 4);
    JSAMPROW pointer = row.data();
    jpeg_read_scanlines(&cinfo, &pointer, 1);
    rows.push_back(std::move(row));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rows;
}

// A conversion that keeps every ink row it is given and makes blue, green and red of the cyan,
// magenta and yellow inks.
struct InkRecorder {
  std::shared_ptr<std::vector<Bytes>> rows = std::make_shared<std::vector<Bytes>>();
  platform::CmykToBgr Conversion() const {
    return [rows = rows](const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width) {
      rows->emplace_back(cmyk, cmyk + std::size_t(width) * 4);
      for (std::int32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) bgr[x * 3 + c] = cmyk[x * 4 + c];
      }
    };
  }
};

// Inks given to the conversion are what the file stores, turned to ink amounts where the
// Adobe marker says the values are stored inverted; and the rows are what it makes, by rows,
// whole and reduced.
TEST(ColourTag, CmykInksGoThroughAGivenConversion) {
  // Blocks of 8 x 8 whose inks are known: none, magenta and yellow, cyan and black.
  const test::Image blocks = test::MakeImage(16, 8, [](int x, int) {
    return x < 8 ? test::Rgb{255, 255, 255} : test::Rgb{255, 0, 0};
  });
  const int blockInks[2][4] = {{0, 0, 0, 0}, {0, 255, 255, 0}};
  for (const auto kind :
       {test::JpegSpec::kAdobeCmyk, test::JpegSpec::kAdobeYcck, test::JpegSpec::kPlainCmyk}) {
    const bool inverted = kind != test::JpegSpec::kPlainCmyk;
    const Bytes file = test::EncodeJpeg(blocks, {.quality = 100, .cmyk = kind});
    for (const int denominator : {1, 2}) {
      for (const bool byRows : {false, true}) {
        if (byRows && denominator != 1) continue;
        SCOPED_TRACE(std::to_string(int(kind)) + (byRows ? " rows" : " whole") + " 1/" +
                     std::to_string(denominator));
        const InkRecorder recorder;
        platform::PictureReading limits;
        limits.cmykToBgr = recorder.Conversion();
        platform::MemorySource source(file.data(), file.size());
        const auto reader = platform::MakePictureReader(source, limits);
        ASSERT_NE(reader, nullptr);
        std::vector<Bytes> out;
        if (byRows) {
          const auto decoder = reader->StartRows();
          for (std::int32_t y = 0; y < decoder->Info().height; ++y) {
            Bytes row(std::size_t(decoder->Info().width) * 3);
            std::uint8_t* pointer = row.data();
            decoder->Read(&pointer, 1);
            out.push_back(std::move(row));
          }
        } else {
          const auto picture =
              denominator == 1 ? reader->ReadPicture() : reader->ReadReduced(denominator);
          for (std::int32_t y = 0; y < picture->Height(); ++y) {
            out.emplace_back(picture->TopRow(y), picture->TopRow(y) + picture->Width() * 3);
          }
        }
        const std::vector<Bytes> stored = StoredCmyk(file, unsigned(denominator));
        const std::vector<Bytes>& inks = *recorder.rows;
        ASSERT_EQ(inks.size(), stored.size());
        ASSERT_EQ(out.size(), stored.size());
        for (std::size_t y = 0; y < stored.size(); ++y) {
          ASSERT_EQ(inks[y].size(), stored[y].size());
          for (std::size_t i = 0; i < stored[y].size(); ++i) {
            const int expected = inverted ? 255 - stored[y][i] : stored[y][i];
            ASSERT_EQ(inks[y][i], expected) << "row " << y << " sample " << i;
            const std::size_t x = i / 4, block = x * std::size_t(denominator) >= 8 ? 1 : 0;
            EXPECT_NEAR(inks[y][i], blockInks[block][i % 4], 3) << "row " << y << " sample " << i;
            if (i % 4 != 3) {
              EXPECT_EQ(out[y][x * 3 + i % 4], inks[y][i]);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace jx
