#pragma once
#include <map>
#include <optional>
#include <string>

namespace jx::services {

// Per-user text values by application, section and key that survive the program.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or nothing when the key is missing.
  virtual std::optional<std::string> Get(const std::string& application, const std::string& section,
                                         const std::string& key) = 0;
  virtual void Set(const std::string& application, const std::string& section,
                   const std::string& key, const std::string& value) = 0;
};

// A store held in memory, for tests and for runs without a desktop.
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<std::string> Get(const std::string& application, const std::string& section,
                                 const std::string& key) override;
  void Set(const std::string& application, const std::string& section, const std::string& key,
           const std::string& value) override;
  int Writes() const { return writes_; }

 private:
  std::map<std::string, std::string> values_;
  int writes_ = 0;
};

}  // namespace jx::services
