// Name rules of the file layer: wildcards, natural order, unsafe folder names.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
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

// name, unsafe in Windows-1252, unsafe in UTF-8 (and in the C locale, whose names are UTF-8).
struct NameCase {
  std::string name;
  bool unsafe1252;
  bool unsafeUtf8;
};

const NameCase kNameCases[] = {
    {"Holiday 2024", false, false},
    {"caf\xc3\xa9", false, false},  // é is in the code page
    {"\xc3\xbf", false, false},     // ÿ, the last code
    {"a?b", true, true},            // "?" itself
    {"tab\there", true, true},      // control character
    {"del\x7f", true, true},
    {"\xe2\x82\xac", true, false},                      // €: in the code page, but at 128
    {"\xc5\xa1", true, false},                          // š at 154
    {"\xe6\x97\xa5\xe6\x9c\xac", true, false},          // not in the code page: becomes "?"
    {"\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe", true, false},  // Фото
    {"Zdj\xc4\x99"
     "cia",
     true, false},                                      // Zdjęcia
    {"\xe5\x86\x99\xe7\x9c\x9f", true, false},          // 写真
    {"\xce\xa6\xcf\x89\xcf\x84\xce\xbf", true, false},  // Φωτο
    {"\xf0\x9f\x93\xb7", true, false},                  // a camera emoji, beyond 16 bits
    {"\xc2\x85", true, true},                           // C1 control
    {"\xc2\xa0nbsp", false, false},
    {std::string("bad\xff"), true, true},  // not UTF-8
    {"\xc0\xaf", true, true},              // overlong form
    {"\xed\xa0\x80", true, true},          // a surrogate half
};

TEST(UnsafeFolderName, Windows1252AllowsWhatTheCodePageHolds) {
  for (const char* set : {"CP1252", "cp1252", "WINDOWS-1252"}) {
    for (const NameCase& c : kNameCases) {
      EXPECT_EQ(IsUnsafeFolderName(c.name, set), c.unsafe1252) << set << " " << c.name;
    }
  }
}

TEST(UnsafeFolderName, Utf8AllowsEveryScript) {
  for (const char* set : {"UTF-8", "utf8", "ANSI_X3.4-1968"}) {
    for (const NameCase& c : kNameCases) {
      EXPECT_EQ(IsUnsafeFolderName(c.name, set), c.unsafeUtf8) << set << " " << c.name;
    }
  }
}

// The character set comes from the locale the program runs in.
TEST(UnsafeFolderName, FollowsTheLocale) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const char* locale : {"C.UTF-8", "C"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    for (const NameCase& c : kNameCases) {
      EXPECT_EQ(IsUnsafeFolderName(c.name), c.unsafeUtf8) << locale << " " << c.name;
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
