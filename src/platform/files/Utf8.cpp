/*
 * Decodes UTF-8 to code points in a strict and a lenient form. Both step through the text with
 * DecodeOne and differ only where it returns 0: DecodeUtf8 gives up, DecodeUtf8Lenient keeps the
 * byte as a marker and moves on by one.
 */
#include "platform/files/Utf8.h"

namespace jx::files {

namespace {

// The character at text[i] and its length in bytes; length 0 when the bytes there are not
// valid UTF-8.
std::size_t DecodeOne(const std::string& text, std::size_t i, char32_t& result) {
  const auto lead = static_cast<unsigned char>(text[i]);
  char32_t code = 0;
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    result = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    code = lead & 0x1F, length = 2, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0F, length = 3, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    code = lead & 0x07, length = 4, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates are refused
  // too, which leaves them free for the lenient markers.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  result = code;
  return length;
}

}  // namespace

std::u32string DecodeUtf8Lenient(const std::string& text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    const std::size_t length = DecodeOne(text, i, code);
    if (length == 0) {
      // Byte FF becomes 0xDCFF, a value valid text never yields, so the original byte can be
      // recovered.
      out.push_back(0xDC00u + static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.push_back(code);
      i += length;
    }
  }
  return out;
}

bool DecodeUtf8(const std::string& text, std::u32string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    const std::size_t length = DecodeOne(text, i, code);
    // On failure, out holds the characters decoded before the bad byte.
    if (length == 0) return false;
    out.push_back(code);
    i += length;
  }
  return true;
}

}  // namespace jx::files
