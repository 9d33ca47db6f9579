// The output table against the list of picture formats: one row for each format written, its
// names, extensions, limits and profile those of the format's own row.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "join/output/OutputFormat.h"
#include "platform/formats/Formats.h"

namespace jx {
namespace {

TEST(OutputTable, HoldsEveryWrittenFormatOnceWithItsOwnFacts) {
  std::set<std::string> written;
  for (const platform::PictureFormat* format : platform::PictureFormats()) {
    if (format->Written()) written.insert(format->name);
  }
  std::set<std::string> inTable;
  for (std::size_t i = 0; i < OutputFormats().size(); ++i) {
    const OutputFormatFacts& facts = OutputFormats()[i];
    SCOPED_TRACE(facts.name);
    EXPECT_EQ(static_cast<std::size_t>(facts.kind), i);
    EXPECT_TRUE(inTable.insert(facts.name).second) << "two rows";
    const platform::PictureFormat* format = platform::FormatNamed(facts.name);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(facts.extensions, format->writtenExtensions);
    EXPECT_EQ(facts.largestWidth, format->largestSide);
    EXPECT_EQ(facts.largestHeight, format->largestSide);
    EXPECT_EQ(facts.largestProfile, format->largestProfile);
    const platform::FormatWriting& writing = format->writing;
    EXPECT_EQ(facts.alpha, writing.alpha);
    EXPECT_EQ(facts.holding, writing.holding);
    EXPECT_EQ(facts.paletteRows, writing.paletteRows);
    EXPECT_EQ(facts.storedBits, writing.storedBits);
    EXPECT_EQ(facts.storedBitsWithAlpha, writing.storedBitsWithAlpha);
    EXPECT_EQ(facts.writtenWhenSaved, writing.writtenWhenSaved);
    EXPECT_NE(writing.encoder, nullptr);
    EXPECT_NE(facts.makeEncoder, nullptr);
    // Held whole at 24 bits, the picture is reduced to a palette above the formats and written
    // by the format's own writer of palette pictures.
    EXPECT_EQ(writing.writePalettePicture != nullptr, writing.holding == Holding::kWholeAt24Bits);
    for (const std::string& e : facts.extensions) EXPECT_EQ(OutputKindOf(e), facts.kind) << e;
  }
  EXPECT_EQ(inTable, written);
}

// The kinds the engine names keep their places; the formats after them follow the
// registration list, so that a format's row and its line there are all a new one needs.
TEST(OutputTable, NamedKindsFirstThenTheRegistrationOrder) {
  const std::vector<std::pair<OutputKind, std::string>> named{
      {OutputKind::kBitmap, "BMP"},  {OutputKind::kJpeg, "JPEG"}, {OutputKind::kPng, "PNG"},
      {OutputKind::kGif, "GIF"},     {OutputKind::kWebp, "WebP"}, {OutputKind::kTiff, "TIFF"},
      {OutputKind::kJxl, "JPEG XL"}, {OutputKind::kAvif, "AVIF"}, {OutputKind::kHeic, "HEIC"}};
  for (const auto& [kind, name] : named) EXPECT_EQ(FactsOf(kind).name, name);
  const std::set<std::string> first{"BMP", "JPEG", "PNG", "GIF", "WebP", "TIFF"};
  std::vector<std::string> rest;
  for (const platform::PictureFormat* format : platform::PictureFormats()) {
    if (format->Written() && !first.contains(format->name)) rest.push_back(format->name);
  }
  ASSERT_EQ(OutputFormats().size(), 6 + rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(OutputFormats()[6 + i].name, rest[i]);
}

}  // namespace
}  // namespace jx
