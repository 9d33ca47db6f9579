/*
 * Loads and saves the layout choices by wrapping them in a run's options; the option table handles
 * the layout panel's keys and reaches the store through a callback per key.
 */
#include "window/LayoutSettings.h"

#include <string>

#include "join/options/OptionTable.h"
#include "window/StoredSetting.h"

namespace jx::window {

LayoutChoices ReadLayoutSettings(services::SettingsStore& store) {
  options::RunOptions stored;
  options::ReadSettings(
      options::TheOptions(), options::Panel::kLayout,
      [&](const char* key) { return ReadSetting(store, key); }, stored);
  return stored.layout;
}

void WriteLayoutSettings(services::SettingsStore& store, const LayoutChoices& c) {
  // Only the layout part is filled in.
  options::RunOptions choices;
  choices.layout = c;
  options::WriteSettings(
      options::TheOptions(), options::Panel::kLayout, choices,
      [&](const char* key, const std::string& text) { WriteSetting(store, key, text); });
}

}  // namespace jx::window
