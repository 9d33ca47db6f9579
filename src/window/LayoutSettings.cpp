/*
 * Loads and stores the layout choices as one text per field. Reading starts from a default
 * LayoutChoices and replaces a field only when its key is present and its text parses, so one bad
 * entry leaves the other fields alone. Both functions spell out the same keys, so a renamed key
 * has to change in both.
 */
#include "window/LayoutSettings.h"

#include <climits>
#include <functional>
#include <string>

#include "window/Form1.h"
#include "window/StoredSetting.h"

namespace jx::window {

namespace {

// `value` comes in holding the default and keeps it when the key is missing or ParseCount refuses
// the text.
void ReadCount(services::SettingsStore& store, const char* key, std::int32_t low, std::int32_t high,
               std::int32_t& value) {
  if (const auto text = ReadSetting(store, key)) {
    if (const auto number = ParseCount(*text, low, high)) value = *number;
  }
}

}  // namespace

LayoutChoices ReadLayoutSettings(services::SettingsStore& store) {
  LayoutChoices c;
  if (const auto text = ReadSetting(store, "LayoutAlign")) {
    if (const auto align = ParseAlign(*text)) c.align = *align;
  }
  ReadCount(store, "LayoutGap", 0, kMaxGap, c.gap);
  ReadCount(store, "LayoutMargin", 0, kMaxMargin, c.margin);
  if (const auto text = ReadSetting(store, "LayoutBackground")) {
    if (const auto colour = ParseColour(*text)) c.background = *colour;
  }
  if (const auto text = ReadSetting(store, "LayoutFit")) {
    FitMode mode = FitMode::kNone;
    std::int32_t pixels = 0;
    // ParseFit fills two locals that are copied together only on success, so a refused text cannot
    // leave a mode without its pixels.
    if (ParseFit(*text, mode, pixels)) c.fit = mode, c.fitPixels = pixels;
  }
  ReadCount(store, "LayoutWrap", 0, kMaxWrap, c.wrap);
  // No limit here beyond that of the 32-bit field itself.
  ReadCount(store, "LayoutMaxSize", 0, INT32_MAX, c.maxSize);
  ReadCount(store, "LayoutPerFile", 0, kMaxPerFile, c.perFile);
  if (const auto text = ReadSetting(store, "LayoutStitch")) {
    // Just the two texts that WriteLayoutSettings produces count; "true", for instance, keeps the
    // default.
    if (*text == "1" || *text == "0") c.stitch = *text == "1";
  }
  if (const auto text = ReadSetting(store, "LayoutColourSpace")) {
    if (const auto space = ParseColourSpace(*text)) c.colourSpace = *space;
  }
  return c;
}

void WriteLayoutSettings(services::SettingsStore& store, const LayoutChoices& c) {
  WriteSetting(store, "LayoutAlign", AlignName(c.align));
  WriteSetting(store, "LayoutGap", std::to_string(c.gap));
  WriteSetting(store, "LayoutMargin", std::to_string(c.margin));
  WriteSetting(store, "LayoutBackground", ColourName(c.background));
  WriteSetting(store, "LayoutFit", FitName(c.fit, c.fitPixels));
  WriteSetting(store, "LayoutWrap", std::to_string(c.wrap));
  WriteSetting(store, "LayoutMaxSize", std::to_string(c.maxSize));
  WriteSetting(store, "LayoutPerFile", std::to_string(c.perFile));
  WriteSetting(store, "LayoutStitch", c.stitch ? "1" : "0");
  WriteSetting(store, "LayoutColourSpace", ColourSpaceName(c.colourSpace));
}

}  // namespace jx::window
