#pragma once
#include <string>
#include <vector>

namespace jx::files {

// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing past U+10FFFF); false when
// the text is not valid UTF-8.
bool DecodeUtf8(const std::string& text, std::u32string& out);

// Decodes what is valid UTF-8; each byte that is not becomes U+DC00 plus the byte, so every
// text has a decoding and different texts keep different ones.
std::u32string DecodeUtf8Lenient(const std::string& text);

}  // namespace jx::files
