#pragma once
// Finds font files by family and style through fontconfig, and the font that draws a character
// the chosen one lacks (fontconfig's own fallback order).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/text/FontHandles.h"

namespace jx::text {

// One face inside a font file.
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;  // as the file names it
  bool operator==(const FontFile&) const = default;
};

class FontFinder {
 public:
  // `family` empty means the desktop's sans-serif; `style` is fontconfig's ("Bold", "Italic").
  explicit FontFinder(const std::string& family = {}, const std::string& style = {});

  // The face fontconfig matched for the family, or none when no font at all is installed.
  const std::optional<FontFile>& Primary() const { return primary_; }
  // Whether the family asked for was found (false: another family stands in, which callers
  // say once).
  bool FamilyFound() const { return familyFound_; }
  // The first face in fontconfig's fallback order that has `codepoint`, or none.
  std::optional<FontFile> Covering(char32_t codepoint) const;

 private:
  FcPatternHandle pattern_;
  FcFontSetHandle sorted_;  // the fallback order, sorted once
  std::optional<FontFile> primary_;
  bool familyFound_ = false;
};

// Whether fontconfig knows a family by that name (case-insensitive), for tests that need one.
bool HasFamily(const std::string& family);

}  // namespace jx::text
