// The output table against the list of picture formats: one row for each format written, its
// names, extensions, limits and profile those of the format's own row.
#include <gtest/gtest.h>

#include <set>
#include <string>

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
    EXPECT_NE(facts.makeEncoder, nullptr);
    for (const std::string& e : facts.extensions) EXPECT_EQ(OutputKindOf(e), facts.kind) << e;
  }
  EXPECT_EQ(inTable, written);
}

}  // namespace
}  // namespace jx
