#pragma once
#include <optional>
#include <string>

#include "platform/services/SettingsStore.h"

namespace jx::window {

// One value of the program's own settings section; nothing for a missing or unreadable one (an
// unreadable value is as good as a missing one).
std::optional<std::string> ReadSetting(services::SettingsStore& store, const char* key);
void WriteSetting(services::SettingsStore& store, const char* key, const std::string& value);

}  // namespace jx::window
