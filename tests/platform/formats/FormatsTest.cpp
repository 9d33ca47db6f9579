// The list of picture formats: every row complete, and the probe and the extensions offered
// taken from it.
#include "platform/formats/Formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/picture/ByteSource.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {
namespace {

// The first bytes of a file of each format, as short as the probe needs.
std::vector<std::uint8_t> Head(std::initializer_list<int> bytes, const char* text = "") {
  std::vector<std::uint8_t> head;
  // The bytes go in before the text. The text loop stops at the first zero, so zero bytes can only
  // be given in `bytes`: the AVIF sample is 0, 0, 0, 0x1C and then the eight letters of
  // "ftypavif", 12 bytes in all.
  for (const int b : bytes) head.push_back(static_cast<std::uint8_t>(b));
  for (const char* c = text; *c != 0; ++c) head.push_back(static_cast<std::uint8_t>(*c));
  return head;
}

const std::map<std::string, std::vector<std::uint8_t>>& Samples() {
  // The keys must equal the rows' `name` exactly, since both tests look samples up by it. The map
  // is built on the first call and lives on, so references into it stay valid.
  static const std::map<std::string, std::vector<std::uint8_t>> samples{
      {"JPEG", Head({0xFF, 0xD8, 0xFF, 0xE0})},
      {"PNG", Head({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})},
      {"WebP", Head({'R', 'I', 'F', 'F', 0, 0, 0, 0}, "WEBP")},
      {"TIFF", Head({'I', 'I', 42, 0, 8, 0, 0, 0})},
      {"GIF", Head({}, "GIF89a")},
      {"BMP", Head({}, "BM")},
      {"JPEG XL", Head({0xFF, 0x0A})},
      {"AVIF", Head({0, 0, 0, 0x1C}, "ftypavif")},
      {"HEIC", Head({0, 0, 0, 0x1C}, "ftypheic")},
  };
  return samples;
}

bool IsLowerCase(const std::string& text) {
  // Digits pass, and so does an empty string, which is why the caller checks for that apart. The
  // parameter is unsigned because std::isupper is undefined for negative values.
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
}

TEST(Formats, EveryRowIsComplete) {
  // Both sets outlive the loop, so a name or extension is caught when it repeats in any row.
  std::set<std::string> names;
  std::set<std::string> extensions;
  for (const PictureFormat* format : PictureFormats()) {
    SCOPED_TRACE(format->name);
    EXPECT_TRUE(names.insert(format->name).second) << "named twice";
    EXPECT_NE(std::string(format->caption), "");
    EXPECT_NE(format->recognises, nullptr);
    EXPECT_NE(format->makeReader, nullptr);
    ASSERT_FALSE(format->extensions.empty());
    for (const std::string& e : format->extensions) {
      EXPECT_TRUE(IsLowerCase(e) && !e.empty()) << e;
      EXPECT_TRUE(extensions.insert(e).second) << e << " belongs to two formats";
    }
    // An output is only named with an extension the format is also read from.
    for (const std::string& e : format->writtenExtensions) {
      EXPECT_NE(std::find(format->extensions.begin(), format->extensions.end(), e),
                format->extensions.end())
          << e;
    }
    EXPECT_GE(format->largestSide, 0);
    // Compares pointers: the lookup has to return the row itself, not an equal copy.
    EXPECT_EQ(FormatNamed(format->name), format);
    // A format added without a sample fails here.
    EXPECT_EQ(Samples().count(format->name), 1u) << "no sample below";
  }
  EXPECT_EQ(FormatNamed("no such format"), nullptr);
}

TEST(Formats, TheExtensionsOfferedAreThoseOfTheRows) {
  std::vector<std::string> expected;
  for (const PictureFormat* format : PictureFormats()) {
    for (const std::string& e : format->extensions) expected.push_back(e);
  }
  // Compared as lists, so the order of the rows, and of the extensions within a row, counts too.
  EXPECT_EQ(PictureExtensions(), expected);
  const std::set<std::string> offered(PictureExtensions().begin(), PictureExtensions().end());
  // Written out by hand, so an extension added to or dropped from a row must be changed here as
  // well.
  const std::set<std::string> known{"jpg",  "jpeg", "jpe",  "jfif", "bmp",  "dib", "gif",  "png",
                                    "webp", "heic", "heif", "hif",  "avif", "tif", "tiff", "jxl"};
  EXPECT_EQ(offered, known);
}

// The probe chooses by the rows: each row's first bytes choose that row and its reader, and
// nothing else is taken for a picture.
TEST(Formats, TheProbeChoosesEachRowsReaderByItsFirstBytes) {
  const PictureReading limits;
  for (const PictureFormat* format : PictureFormats()) {
    SCOPED_TRACE(format->name);
    const auto found = Samples().find(format->name);
    ASSERT_NE(found, Samples().end());
    const std::vector<std::uint8_t>& head = found->second;
    EXPECT_TRUE(format->recognises(head.data(), head.size()));
    // The row's own check can pass while another row claims the same bytes; this catches that.
    EXPECT_EQ(FormatStartingWith(head.data(), head.size()), format);
    EXPECT_TRUE(StartsLikePicture(head.data(), head.size()));
    MemorySource probed(head.data(), head.size());
    const auto reader = MakePictureReader(probed, limits);
    ASSERT_NE(reader, nullptr);
    // A second source over the same bytes, so nothing the first reader has read can affect this
    // one.
    MemorySource direct(head.data(), head.size());
    const auto own = format->makeReader(direct, limits);
    ASSERT_NE(own, nullptr);
    // Compares the classes of the two objects, which is why neither pointer may be null by now.
    EXPECT_EQ(typeid(*reader), typeid(*own));
    // A first byte alone announces no format.
    EXPECT_EQ(FormatStartingWith(head.data(), 1), nullptr);
  }
  // Twelve bytes, as many as the WebP, AVIF and HEIC samples, so it is turned down for its content
  // and not for being short.
  const std::vector<std::uint8_t> text = Head({}, "Hello, world");
  EXPECT_EQ(FormatStartingWith(text.data(), text.size()), nullptr);
  MemorySource source(text.data(), text.size());
  EXPECT_EQ(MakePictureReader(source, limits), nullptr);
}

}  // namespace
}  // namespace jx::platform
