#include "platform/files/Wildcard.h"

#include "platform/files/Utf8.h"

namespace jx::files {

namespace {

// Characters compared ignoring case for the ASCII and Latin-1 letters; bytes that are not valid
// UTF-8 are kept one per character so that every name can still be matched.
std::u32string Folded(const std::string& text) {
  std::u32string out = DecodeUtf8Lenient(text);
  for (char32_t& c : out) {
    // ASCII and Latin-1 capitals (not the multiplication sign) to small letters.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  }
  return out;
}

// Plain "*" and "?" matching, linear in practice: the last "*" is revisited only.
bool Glob(const std::u32string& p, const std::u32string& s) {
  std::size_t pi = 0;
  std::size_t si = 0;
  std::size_t starP = std::u32string::npos;
  std::size_t starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == U'*') {
      starP = pi++;
      starS = si;
    } else if (starP != std::u32string::npos) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  const std::u32string p = Folded(pattern);
  const std::u32string s = Folded(name);
  if (p.size() >= 2 && p.substr(p.size() - 2) == U".*") {
    if (Glob(p, s)) return true;
    // The ".*" may stand for no extension at all.
    return s.find(U'.') == std::u32string::npos && Glob(p.substr(0, p.size() - 2), s);
  }
  if (!p.empty() && p.back() == U'.') {
    return s.find(U'.') == std::u32string::npos && Glob(p.substr(0, p.size() - 1), s);
  }
  return Glob(p, s);
}

}  // namespace jx::files
