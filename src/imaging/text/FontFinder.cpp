/*
 * Turns a family and style into font files: it builds a fontconfig pattern, completes it by
 * substitution and asks for the best match and for a sorted list of fallbacks. The constructor
 * does this once, and Covering then walks the stored list without matching again. Fontconfig
 * answers with its nearest font even when the family is missing, so the names in the answer are
 * compared with the name asked for. That comparison decides both FamilyFound and HasFamily.
 */
#include "imaging/text/FontFinder.h"

#include <strings.h>

namespace jx::text {

namespace {

// The program's own fontconfig setup, loaded once and freed at exit (the library's default one
// is never freed).
FcConfig* Config() {
  static const FcConfigHandle config(FcInitLoadConfigAndFonts());
  return config.get();
}

// None when the pattern names no file; a missing index stays 0 and a missing family stays empty.
// The strings belong to the pattern, so they are copied before the caller frees it.
std::optional<FontFile> FileOf(FcPattern* pattern) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  FontFile font;
  font.path = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch) font.index = index;
  FcChar8* family = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family) {
    font.family = reinterpret_cast<const char*>(family);
  }
  return font;
}

// A font can carry several family names, for example in different languages, so each value is
// tried until fontconfig has no more.
bool FamilyNamed(FcPattern* pattern, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (name && strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

FontFinder::FontFinder(const std::string& family, const std::string& style) {
  const std::string wanted = family.empty() ? "sans-serif" : family;
  pattern_.reset(FcPatternCreate());
  FcPatternAddString(pattern_.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  if (!style.empty()) {
    FcPatternAddString(pattern_.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
  }
  // Outline fonts only: bitmap fonts do not scale to the size asked for.
  FcPatternAddBool(pattern_.get(), FC_SCALABLE, FcTrue);
  // Both substitutions must come before matching: the configuration's rules add aliases and
  // preferences, then the defaults fill in what is still unset.
  FcConfigSubstitute(Config(), pattern_.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern_.get());
  FcResult result = FcResultNoMatch;
  const FcPatternHandle match(FcFontMatch(Config(), pattern_.get(), &result));
  if (match) {
    primary_ = FileOf(match.get());
    // A generic name ("sans-serif", "serif") is always met by whatever the desktop maps it to.
    familyFound_ = family.empty() || FamilyNamed(match.get(), family) ||
                   strcasecmp(wanted.c_str(), "sans-serif") == 0 ||
                   strcasecmp(wanted.c_str(), "serif") == 0 ||
                   strcasecmp(wanted.c_str(), "monospace") == 0;
  }
  // FcTrue trims fonts that add no characters to those before them, which shortens the walk in
  // Covering.
  sorted_.reset(FcFontSort(Config(), pattern_.get(), FcTrue, nullptr, &result));
}

std::optional<FontFile> FontFinder::Covering(char32_t codepoint) const {
  if (!sorted_) return {};
  for (int i = 0; i < sorted_->nfont; ++i) {
    FcPattern* font = sorted_->fonts[i];
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    if (!FcCharSetHasChar(chars, codepoint)) continue;
    // The pattern's wish for scalable fonts only affects the ranking, so bitmap fonts can still be
    // in the list. A font that does not state the property counts as scalable.
    FcBool scalable = FcTrue;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    if (!scalable) continue;
    if (auto file = FileOf(font)) return file;
  }
  return {};
}

bool HasFamily(const std::string& family) {
  const FcPatternHandle pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
  if (!pattern) return false;
  FcConfigSubstitute(Config(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const FcPatternHandle match(FcFontMatch(Config(), pattern.get(), &result));
  return match && FamilyNamed(match.get(), family);
}

}  // namespace jx::text
