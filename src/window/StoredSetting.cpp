/*
 * Reads and writes one key under the program's fixed application and section names. Any exception
 * while reading becomes nullopt, while one from writing passes on to the caller.
 */
#include "window/StoredSetting.h"

#include "window/Form1.h"

namespace jx::window {

std::optional<std::string> ReadSetting(services::SettingsStore& store, const char* key) {
  try {
    return store.Get(kSettingsApplication, kSettingsSection, key);
  } catch (...) {
    return std::nullopt;
  }
}

void WriteSetting(services::SettingsStore& store, const char* key, const std::string& value) {
  store.Set(kSettingsApplication, kSettingsSection, key, value);
}

}  // namespace jx::window
