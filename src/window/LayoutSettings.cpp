#include "window/LayoutSettings.h"

#include <climits>
#include <functional>
#include <string>

#include "window/Form1.h"

namespace jx::window {

namespace {

std::optional<std::string> Get(services::SettingsStore& store, const char* key) {
  try {
    return store.Get(kSettingsApplication, kSettingsSection, key);
  } catch (...) {
    return std::nullopt;  // an unreadable value is as good as a missing one
  }
}

void Set(services::SettingsStore& store, const char* key, const std::string& value) {
  store.Set(kSettingsApplication, kSettingsSection, key, value);
}

void ReadCount(services::SettingsStore& store, const char* key, std::int32_t low, std::int32_t high,
               std::int32_t& value) {
  if (const auto text = Get(store, key)) {
    if (const auto number = ParseCount(*text, low, high)) value = *number;
  }
}

}  // namespace

LayoutChoices ReadLayoutSettings(services::SettingsStore& store) {
  LayoutChoices c;
  if (const auto text = Get(store, "LayoutAlign")) {
    if (const auto align = ParseAlign(*text)) c.align = *align;
  }
  ReadCount(store, "LayoutGap", 0, kMaxGap, c.gap);
  ReadCount(store, "LayoutMargin", 0, kMaxMargin, c.margin);
  if (const auto text = Get(store, "LayoutBackground")) {
    if (const auto colour = ParseColour(*text)) c.background = *colour;
  }
  if (const auto text = Get(store, "LayoutFit")) {
    FitMode mode = FitMode::kNone;
    std::int32_t pixels = 0;
    if (ParseFit(*text, mode, pixels)) c.fit = mode, c.fitPixels = pixels;
  }
  ReadCount(store, "LayoutWrap", 0, kMaxWrap, c.wrap);
  ReadCount(store, "LayoutMaxSize", 0, INT32_MAX, c.maxSize);
  ReadCount(store, "LayoutPerFile", 0, kMaxPerFile, c.perFile);
  if (const auto text = Get(store, "LayoutStitch")) {
    if (*text == "1" || *text == "0") c.stitch = *text == "1";
  }
  return c;
}

void WriteLayoutSettings(services::SettingsStore& store, const LayoutChoices& c) {
  Set(store, "LayoutAlign", AlignName(c.align));
  Set(store, "LayoutGap", std::to_string(c.gap));
  Set(store, "LayoutMargin", std::to_string(c.margin));
  Set(store, "LayoutBackground", ColourName(c.background));
  Set(store, "LayoutFit", FitName(c.fit, c.fitPixels));
  Set(store, "LayoutWrap", std::to_string(c.wrap));
  Set(store, "LayoutMaxSize", std::to_string(c.maxSize));
  Set(store, "LayoutPerFile", std::to_string(c.perFile));
  Set(store, "LayoutStitch", c.stitch ? "1" : "0");
}

}  // namespace jx::window
