// The table of output formats against what each format's encoder really writes: the bits a
// pixel is stored in at every depth, with and without alpha, and the largest side taken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ColourProfiles.h"
#include "JoinFakes.h"
#include "Python.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "join/host/JoinImages.h"
#include "join/output/OutputFormat.h"
#include "join/output/PartWriter.h"
#include "join/plan/RunPlan.h"
#include "platform/files/StagedFile.h"
#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

// The bits a pixel is stored in of each file of a list ("path|path|..."), one a line, read
// from the file's own header fields (PIL for the formats whose headers take decoding, through
// libvips for those PIL does not read).
constexpr const char* kStoredBits = R"(
import struct, subprocess, sys
from PIL import Image
def opened(path):
    try:
        return Image.open(path)
    except Exception:
        subprocess.run(['vips', 'copy', path, path + '.png'], check=True, stderr=subprocess.DEVNULL)
        return Image.open(path + '.png')
for path in sys.argv[1].split('|'):
    data = open(path, 'rb').read()
    if data[:2] == b'BM':
        print(struct.unpack('<H', data[28:30])[0])
    elif data[:4] == b'\x89PNG':
        print(data[24] * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[data[25]])
    elif data[:3] == b'GIF':
        print((data[10] & 7) + 1)
    else:
        im = opened(path)
        if im.format == 'TIFF':
            bits = im.tag_v2[258]
            print((bits[0] if isinstance(bits, tuple) else bits) * im.tag_v2.get(277, 1))
        else:
            print({'RGB': 24, 'RGBA': 32, 'L': 8}[im.mode])
)";

// The formats PIL does not read, which the checks read through libvips's vips.
bool NotReadByPil(OutputKind kind) {
  return kind == OutputKind::kJxl || kind == OutputKind::kAvif || kind == OutputKind::kHeic;
}

TEST(OutputFormats, StoredBitsAreWhatEachEncoderWrites) {
  if (!test::HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  test::TempDir dir;
  std::string paths;
  std::vector<std::string> labels;
  std::vector<int> expected;
  for (const OutputFormatFacts& facts : OutputFormats()) {
    if (NotReadByPil(facts.kind) && !test::HaveTool("vips")) continue;
    for (const int depth : {1, 4, 8, 24}) {
      for (const bool alpha : {false, true}) {
        if (alpha && facts.alpha == AlphaStore::kNone) continue;
        const std::string label =
            std::string(facts.name) + "-" + std::to_string(depth) + (alpha ? "-alpha" : "");
        test::FakeHost host;
        test::FakeSource source;
        source.Add("a", 30, 20, {200, 30, 90}, depth);
        source.Add("b", 25, 10, {20, 130, 190}, depth);
        host.items = {"a", "b"};
        if (alpha) host.layout.background = Rgba{0, 0, 0, 0};
        const std::string target = dir.file(label + "." + facts.extensions.front());
        ASSERT_EQ(JoinImages(host, source, target, false).filesWritten.size(), 1u) << label;
        const std::size_t at = depth == 1 ? 0 : depth == 4 ? 1 : depth == 8 ? 2 : 3;
        const int bits = alpha ? facts.storedBitsWithAlpha[at] : facts.storedBits[at];
        // The plan tells the same.
        PartFormat format;
        format.kind = facts.kind;
        format.depth = ChooseOutputDepth({depth});
        format.alpha = alpha;
        if (alpha && facts.alpha == AlphaStore::kFullColour) format.depth = Depth24Bit;
        EXPECT_EQ(StoredBitsPerPixel(format), bits) << label;
        paths += (paths.empty() ? "" : "|") + target;
        labels.push_back(label);
        expected.push_back(bits);
      }
    }
  }
  std::stringstream read(test::RunPython(kStoredBits, paths));
  for (std::size_t k = 0; k < labels.size(); ++k) {
    std::string line;
    std::getline(read, line);
    EXPECT_EQ(line, std::to_string(expected[k])) << labels[k];
  }
}

// Writes a picture of width x height through the format's encoder; true when it was taken.
bool Takes(const OutputFormatFacts& facts, std::int32_t width, std::int32_t height) {
  test::TempDir dir;
  try {
    platform::StagedFile file(dir.file("part." + facts.extensions.front()));
    EncoderSetup setup{file, width, height, 24, {}, -1, Depth24Bit, kJpegQuality, false};
    auto encoder = facts.makeEncoder(setup);
    const std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3 + 4, 90);
    const std::uint8_t* rows[] = {row.data()};
    for (std::int32_t y = 0; y < height; ++y) encoder->Write(rows, 1);
    encoder->Finish();
    return true;
  } catch (...) {
    return false;
  }
}

TEST(OutputFormats, TheLargestSideIsTakenAndOneMoreRefused) {
  for (const OutputFormatFacts& facts : OutputFormats()) {
    SCOPED_TRACE(facts.name);
    if (facts.largestWidth > 0) {
      EXPECT_TRUE(Takes(facts, facts.largestWidth, 1));
      EXPECT_FALSE(Takes(facts, facts.largestWidth + 1, 1));
    }
    if (facts.largestHeight > 0) {
      EXPECT_TRUE(Takes(facts, 1, facts.largestHeight));
      EXPECT_FALSE(Takes(facts, 1, facts.largestHeight + 1));
      EXPECT_EQ(VerticalLimitOf(facts.kind), facts.largestHeight);
    }
  }
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a 24-bit picture of blocks through the format's encoder, embedding `profile` when given.
// A JPEG XL is written lossless: its lossy coding is in the profile's space.
std::string WriteBlocks(const OutputFormatFacts& facts, const std::string& path,
                        std::shared_ptr<const std::vector<std::uint8_t>> profile) {
  constexpr std::int32_t kWidth = 24, kHeight = 16;
  platform::StagedFile file(path);
  EncoderSetup setup{
      file,   kWidth, kHeight, 24, {}, -1, Depth24Bit, kJpegQuality, facts.kind == OutputKind::kJxl,
      profile};
  auto encoder = facts.makeEncoder(setup);
  std::vector<std::uint8_t> row(kWidth * 3);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      row[std::size_t(x) * 3] = std::uint8_t(x < 12 ? 200 : 30);
      row[std::size_t(x) * 3 + 1] = std::uint8_t(y < 8 ? 90 : 220);
      row[std::size_t(x) * 3 + 2] = std::uint8_t(x * 10);
    }
    const std::uint8_t* rows[] = {row.data()};
    encoder->Write(rows, 1);
  }
  encoder->Finish();
  file.Commit();
  return path;
}

// The length and CRC-32 of the profile PIL finds in each file of a list ("path|path|..."), in
// those it does not read once libvips has copied them to a PNG.
constexpr const char* kPilProfile = R"(
import subprocess, sys, zlib
from PIL import Image
def opened(path):
    try:
        return Image.open(path)
    except Exception:
        subprocess.run(['vips', 'copy', path, path + '.png'], check=True, stderr=subprocess.DEVNULL)
        return Image.open(path + '.png')
for path in sys.argv[1].split('|'):
    icc = opened(path).info.get('icc_profile')
    print('none' if not icc else '%d %d' % (len(icc), zlib.crc32(icc)))
)";

// A profile given to the encoder of a format with a place for one is in the file as it was
// given: our reader and PIL find it byte for byte, beside the same pixels as without it. The
// others write the same bytes as without. A JPEG profile past one marker's 65519 bytes is
// split over several.
TEST(OutputFormats, FormatsWithAPlaceForAProfileEmbedItAndTheOthersWriteAsWithout) {
  test::TempDir dir;
  const auto real = std::make_shared<const std::vector<std::uint8_t>>(test::AdobeRgbProfile());
  auto bulky = std::make_shared<std::vector<std::uint8_t>>(200000);
  for (std::size_t i = 0; i < bulky->size(); ++i) (*bulky)[i] = std::uint8_t(i * 7 + i / 251);
  std::string paths;
  std::vector<std::string> expectedPil;
  for (const OutputFormatFacts& facts : OutputFormats()) {
    const std::string ext = "." + facts.extensions.front();
    const std::string plain = WriteBlocks(facts, dir.file(std::string(facts.name) + ext), nullptr);
    for (const auto& profile : {real, std::shared_ptr<const std::vector<std::uint8_t>>(bulky)}) {
      const std::string label =
          std::string(facts.name) + (profile == real ? "-adobe-rgb" : "-bulky") + ext;
      SCOPED_TRACE(label);
      if (facts.kind == OutputKind::kJxl && profile != real) {
        // libjxl embeds only a profile it can read: bytes that are none are refused.
        EXPECT_ANY_THROW(WriteBlocks(facts, dir.file(label), profile));
        continue;
      }
      const std::string path = WriteBlocks(facts, dir.file(label), profile);
      const platform::PictureInfo info = platform::ProbePicture(path);
      EXPECT_FALSE(info.colour.damaged);
      if (!facts.EmbedsProfile()) {
        EXPECT_EQ(info.colour.icc, nullptr);
        EXPECT_EQ(FileBytes(path), FileBytes(plain));
        continue;
      }
      ASSERT_NE(info.colour.icc, nullptr);
      EXPECT_TRUE(*info.colour.icc == *profile);
      const auto rows = platform::Open(path);
      ASSERT_NE(rows->Info().colour.icc, nullptr);
      EXPECT_TRUE(*rows->Info().colour.icc == *profile);
      const auto withProfile = platform::LoadPicture(path);
      const auto without = platform::LoadPicture(plain);
      ASSERT_EQ(withProfile->SizeImage(), without->SizeImage());
      EXPECT_EQ(std::memcmp(withProfile->Bits(), without->Bits(),
                            static_cast<std::size_t>(without->SizeImage())),
                0);
      // libvips passes on only a profile it can read.
      if (NotReadByPil(facts.kind) && (profile != real || !test::HaveTool("vips"))) continue;
      paths += (paths.empty() ? "" : "|") + path;
      expectedPil.push_back(std::to_string(profile->size()) + " " +
                            std::to_string(crc32_z(0, profile->data(), profile->size())));
    }
  }
  if (!test::HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  std::stringstream read(test::RunPython(kPilProfile, paths));
  for (const std::string& expected : expectedPil) {
    std::string line;
    std::getline(read, line);
    EXPECT_EQ(line, expected);
  }
}

TEST(OutputFormats, EveryExtensionNamesItsFormatAndTheKindsAreInOrder) {
  for (std::size_t k = 0; k < OutputFormats().size(); ++k) {
    const OutputFormatFacts& facts = OutputFormats()[k];
    EXPECT_EQ(static_cast<std::size_t>(facts.kind), k);
    EXPECT_EQ(&FactsOf(facts.kind), &facts);
    EXPECT_EQ(HoldsAlpha(facts.kind), facts.alpha != AlphaStore::kNone);
    for (const std::string& extension : facts.extensions) {
      EXPECT_EQ(OutputKindOf(extension), facts.kind) << extension;
    }
  }
}

}  // namespace
}  // namespace jx
