#pragma once
#include <string>
#include <vector>

namespace jx::files {

// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing past U+10FFFF); false when
// the text is not valid UTF-8.
bool DecodeUtf8(const std::string& text, std::u32string& out);

}  // namespace jx::files
