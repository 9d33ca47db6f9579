#pragma once
#include <QString>

#include "platform/services/SettingsStore.h"

namespace jx::window {

// The settings store as INI files: one file per application ("<folder>/Tarnwell.ini"), one
// group per section, every value text. Each write reaches the disk at once.
class QtSettingsStore : public services::SettingsStore {
 public:
  // `folder` empty means the user's configuration folder.
  explicit QtSettingsStore(QString folder = {});

  std::optional<std::string> Get(const std::string& application, const std::string& section,
                                 const std::string& key) override;
  void Set(const std::string& application, const std::string& section, const std::string& key,
           const std::string& value) override;

  QString FileFor(const std::string& application) const;

 private:
  QString folder_;
};

}  // namespace jx::window
