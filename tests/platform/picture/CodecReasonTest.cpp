// Damaged TIFF, WebP, HEIC and AVIF files are refused as "Invalid picture (name)" with the
// decoder's own words as the reason, and what the codec libraries say goes into that reason,
// never onto standard error.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BmpCases.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/Picture.h"

namespace jx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) {
    b[at + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
  }
}

std::size_t Find(const Bytes& b, const char* tag) {
  const std::string s(b.begin(), b.end());
  return s.find(tag);
}

Image Gradient() {
  return MakeImage(64, 48, [](int x, int y) {
    return Rgb{std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t(x * y)};
  });
}

// A deflated TIFF whose strip no longer inflates.
Bytes DamagedTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 48u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{3});
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t{PHOTOMETRIC_RGB});
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t{PLANARCONFIG_CONTIG});
  TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t{COMPRESSION_ADOBE_DEFLATE});
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 48u);
  Bytes pixels(64 * 48 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
  TIFFWriteEncodedStrip(tif, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
  TIFFClose(tif);
  Bytes b = FileBytes(path);
  // The strip follows the 8-byte header: its zlib header made wrong.
  b[8] = 0xFF;
  b[9] = 0xFF;
  return b;
}

Bytes Webp(bool lossless) {
  const Image image = Gradient();
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = image.at(x, y);
      rgb.insert(rgb.end(), {p.r, p.g, p.b});
    }
  }
  std::uint8_t* out = nullptr;
  const std::size_t size =
      lossless ? WebPEncodeLosslessRGB(rgb.data(), image.width, image.height, image.width * 3, &out)
               : WebPEncodeRGB(rgb.data(), image.width, image.height, image.width * 3, 80, &out);
  Bytes b(out, out + size);
  WebPFree(out);
  return b;
}

// A lossy WebP whose frame is cut short, its chunk and RIFF sizes made to agree.
Bytes ShortLossyWebp() {
  Bytes b = Webp(false);
  const std::size_t vp8 = Find(b, "VP8 ");
  b.resize(vp8 + 8 + 30);
  Put32(b, vp8 + 4, 30, false);
  Put32(b, 4, static_cast<std::uint32_t>(b.size() - 8), false);
  return b;
}

// A lossless WebP whose first bits after its signature are damaged.
Bytes DamagedLosslessWebp() {
  Bytes b = Webp(true);
  const std::size_t vp8l = Find(b, "VP8L");
  for (std::size_t i = vp8l + 13; i < b.size(); ++i) b[i] = std::uint8_t(b[i] * 7 + 3);
  return b;
}

// The coded data of the file's one picture scrambled.
Bytes Scrambled(Bytes b) {
  const std::size_t mdat = Find(b, "mdat");
  for (std::size_t i = mdat + 4; i < b.size(); ++i) b[i] = std::uint8_t(b[i] * 7 + 3);
  return b;
}

// The first item's extent made empty, at the end of the file (libheif's own 'iloc', version 0
// or 1, of 4-byte offsets and lengths).
Bytes EmptyItem(Bytes b) {
  const std::size_t iloc = Find(b, "iloc");
  const int version = b[iloc + 4];
  const int offsetSize = b[iloc + 8] >> 4, lengthSize = b[iloc + 8] & 15;
  const int baseSize = b[iloc + 9] >> 4;
  std::size_t at = iloc + 10 + 2 + 2;  // item count, item id
  if (version == 1) at += 2;           // construction method
  at += 2;                             // data reference
  EXPECT_EQ(offsetSize, 4);
  EXPECT_EQ(lengthSize, 4);
  if (baseSize == 4) {
    Put32(b, at, static_cast<std::uint32_t>(b.size()), true);
    at += 4;
    at += 2;  // extent count
    Put32(b, at, 0, true);
  } else {
    at += 2;
    Put32(b, at, static_cast<std::uint32_t>(b.size()), true);
  }
  Put32(b, at + 4, 0, true);
  return b;
}

// What is written onto standard error while it runs.
template <typename F>
std::string StandardError(const TempDir& dir, F&& body) {
  std::fflush(stderr);
  const std::string path = dir.file("stderr.txt");
  const int saved = dup(2);
  FILE* f = std::fopen(path.c_str(), "w");
  dup2(fileno(f), 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  const Bytes b = FileBytes(path);
  return std::string(b.begin(), b.end());
}

TEST(CodecReasons, DamagedFilesCarryTheDecodersWords) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* said;  // in the reason
  };
  std::vector<Case> cases = {
      {"damaged.tif", DamagedTiff(dir.file("made.tif")), "ZIPDecode"},
      {"short.webp", ShortLossyWebp(), "libwebp: "},
      {"damaged.webp", DamagedLosslessWebp(), "libwebp: "},
  };
  const Bytes heic = EncodeHeifColour(Gradient(), false, {}, 0, 0);
  const Bytes avif = EncodeHeifColour(Gradient(), true, {}, 0, 0);
  if (!heic.empty()) cases.push_back({"scrambled.heic", Scrambled(heic), "NAL"});
  if (!avif.empty()) {
    cases.push_back({"scrambled.avif", Scrambled(avif), "dav1d: "});
    cases.push_back({"empty.avif", EmptyItem(avif), "dav1d: "});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    std::string reason = "(read)";
    const std::string said = StandardError(dir, [&] {
      try {
        platform::LoadPicture(path);
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kInvalidPicture);
        EXPECT_EQ(e.Description(), "Invalid picture (" + std::string(c.name) + ")");
        reason = e.Reason();
      }
    });
    EXPECT_NE(reason.find(c.said), std::string::npos) << reason;
    EXPECT_EQ(said, "");
  }
}

}  // namespace
}  // namespace jx::test
