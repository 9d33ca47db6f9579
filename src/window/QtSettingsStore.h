#pragma once
#include <QString>

#include "platform/services/SettingsStore.h"

namespace jx::window {

// The settings store as INI files: one file per application ("<folder>/Tarnwell.ini"), one
// group per section, every value text. Each write reaches the disk at once. A FIFO, a device or
// a folder under a file's name is never read nor written: the first read or write raises error
// 75 naming it, and the others act as on a missing file.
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
  void NotAFile(const std::string& application);

  QString folder_;
  bool notAFileTold_ = false;
};

}  // namespace jx::window
