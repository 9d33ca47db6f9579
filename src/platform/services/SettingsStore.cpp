/*
 * Keeps all settings in one map under a single joined key, so Get and Set must both build it with
 * Compose. The values live only as long as the object.
 */
#include "platform/services/SettingsStore.h"

namespace jx::services {

namespace {
// Keys may hold any character but NUL, so NUL separates the three parts unambiguously.
std::string Compose(const std::string& application, const std::string& section,
                    const std::string& key) {
  std::string full = application;
  // Added as a char; the string literal "\0" would count as empty and append nothing.
  full += '\0';
  full += section;
  full += '\0';
  full += key;
  return full;
}
}  // namespace

std::optional<std::string> MemorySettingsStore::Get(const std::string& application,
                                                    const std::string& section,
                                                    const std::string& key) {
  auto it = values_.find(Compose(application, section, key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemorySettingsStore::Set(const std::string& application, const std::string& section,
                              const std::string& key, const std::string& value) {
  // Counts each call, even one that stores the value already there.
  ++writes_;
  values_[Compose(application, section, key)] = value;
}

}  // namespace jx::services
