// Name rules of the file layer: wildcards, natural order, unsafe folder names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/AddFolder.h"
#include "platform/files/NaturalOrder.h"
#include "platform/files/Wildcard.h"

namespace {

using jx::files::IsUnsafeFolderName;
using jx::files::NaturalLess;
using jx::files::WildcardMatch;

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(Wildcard, FollowsDesktopFileNameRules) {
  const MatchCase cases[] = {
      {"*.*", "photo.jpg", true},
      {"*.*", "README", true},  // no dot at all
      {"*.*", ".hidden", true},
      {"*", "a.b.c", true},
      {"*.jpg", "A.JPG", true},  // case ignored
      {"*.JPG", "b.jpg", true},
      {"*.jpg", "a.jpeg", false},
      {"*.jpg", "a.jpg.txt", false},
      {"*.jpg", "x.y.jpg", true},  // "*" crosses dots
      {"*.j?g", "a.jpg", true},
      {"*.j?g", "a.jg", false},
      {"?.bmp", "ab.bmp", false},
      {"*.", "noext", true},  // a lone final dot: names without an extension
      {"*.", "with.ext", false},
      {"*.txt", "txt", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.é", "x.É", true},  // Latin-1 letters fold too
      {"*.é", "x.é", true},
      {"*.?", "x.é", true},  // "?" is one character, not one byte
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(Wildcard, MatchesNamesThatAreNotUtf8) {
  EXPECT_TRUE(WildcardMatch("*.*", std::string("bad\xff.jpg")));
  EXPECT_TRUE(WildcardMatch("*.jpg", std::string("bad\xff.jpg")));
  EXPECT_FALSE(WildcardMatch("*.gif", std::string("bad\xff.jpg")));
}

TEST(Wildcard, LongPatternsStayFast) {
  // Backtracking over many stars must not explode.
  const std::string name(2000, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(NaturalOrder, SortsAsFileManagersDo) {
  std::vector<std::string> names = {"photo10.jpg", "Photo2.jpg", "photo1.jpg",  "b",
                                    "A",           "a",          "photo02.jpg", "x"};
  std::sort(names.begin(), names.end(), NaturalLess);
  // Names equal but for case or leading zeros keep a fixed order by their bytes.
  const std::vector<std::string> expected = {
      "A", "a", "b", "photo1.jpg", "Photo2.jpg", "photo02.jpg", "photo10.jpg", "x"};
  EXPECT_EQ(names, expected);
}

TEST(NaturalOrder, IsAStrictWeakOrder) {
  const std::vector<std::string> names = {"a1", "a01", "A1", "a001", "a1b", "a"};
  for (const auto& x : names) {
    EXPECT_FALSE(NaturalLess(x, x));
    for (const auto& y : names) {
      if (x != y) {
        EXPECT_NE(NaturalLess(x, y), NaturalLess(y, x)) << x << " " << y;
      }
    }
  }
  // Digit runs longer than any integer type still compare by value.
  EXPECT_TRUE(NaturalLess("n99999999999999999999999", "n100000000000000000000000"));
}

TEST(UnsafeFolderName, AllowsWhatTheLegacyCodePageHolds) {
  const std::pair<std::string, bool> cases[] = {
      {"Holiday 2024", false},
      {"caf\xc3\xa9", false},  // é is in the code page
      {"\xc3\xbf", false},     // ÿ, the last code
      {"a?b", true},           // "?" itself
      {"tab\there", true},     // control character
      {"del\x7f", true},
      {"\xe2\x82\xac", true},              // €: in the code page, but at 128
      {"\xc5\xa1", true},                  // š at 154
      {"\xe6\x97\xa5\xe6\x9c\xac", true},  // not in the code page: becomes "?"
      {"\xc2\x85", true},                  // C1 control
      {"\xc2\xa0nbsp", false},
      {std::string("bad\xff"), true},  // not UTF-8
      {"\xc0\xaf", true},              // overlong form
  };
  for (const auto& [name, unsafe] : cases) {
    EXPECT_EQ(IsUnsafeFolderName(name), unsafe) << name;
  }
}

}  // namespace
