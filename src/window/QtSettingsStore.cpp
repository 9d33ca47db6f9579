/*
 * Keeps text settings in INI files through QSettings. Get and Set both build the path with FileFor
 * and let SettingsFile classify what is there before QSettings is given a name. Anything classed
 * as kNotAFile goes to NotAFile, which raises once per store object; after that Get answers
 * nothing and Set returns without writing.
 */
#include "window/QtSettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/core/RuntimeError.h"
#include "platform/services/SettingsFile.h"

namespace jx::window {

QtSettingsStore::QtSettingsStore(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) {
    folder_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }
}

void QtSettingsStore::NotAFile(const std::string& application) {
  // Told once; the program then runs on its defaults and keeps nothing.
  if (notAFileTold_) return;
  // Set before the raise, which leaves by exception; set after it, the flag would stay false and
  // each later call would raise again.
  notAFileTold_ = true;
  services::RaiseNotASettingsFile(FileFor(application).toStdString());
}

QString QtSettingsStore::FileFor(const std::string& application) const {
  return folder_ + "/" + QString::fromStdString(application) + ".ini";
}

std::optional<std::string> QtSettingsStore::Get(const std::string& application,
                                                const std::string& section,
                                                const std::string& key) {
  const services::SettingsFile file(QFile::encodeName(FileFor(application)).toStdString());
  if (file.kind() == services::SettingsFile::Kind::kMissing) return std::nullopt;
  if (file.kind() == services::SettingsFile::Kind::kNotAFile) {
    NotAFile(application);
    return std::nullopt;
  }
  // Read through what was opened, so nothing put under the name since can be read instead.
  QSettings settings(QFile::decodeName(QByteArray::fromStdString(file.OpenedName())),
                     QSettings::IniFormat);
  settings.beginGroup(QString::fromStdString(section));
  const QString name = QString::fromStdString(key);
  // Tells a missing key, which gives nothing, from a key stored with empty text, which gives an
  // empty string.
  if (!settings.contains(name)) return std::nullopt;
  const QVariant value = settings.value(name);
  // An unquoted value with commas, typed into the file by hand, reads back as a list.
  if (value.typeId() == QMetaType::QStringList) {
    // A line such as sizes=1,2,3 arrives as three strings and goes back as "1,2,3".
    return value.toStringList().join(",").toStdString();
  }
  return value.toString().toStdString();
}

void QtSettingsStore::Set(const std::string& application, const std::string& section,
                          const std::string& key, const std::string& value) {
  // A missing file passes this test, since QSettings creates it on writing.
  if (services::SettingsFile(QFile::encodeName(FileFor(application)).toStdString()).kind() ==
      services::SettingsFile::Kind::kNotAFile) {
    NotAFile(application);
    return;
  }
  QSettings settings(FileFor(application), QSettings::IniFormat);
  settings.beginGroup(QString::fromStdString(section));
  settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings.endGroup();
  // Writes now, so that status() below tells how this write went; left to the destructor, a
  // failure would go unnoticed.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    Raise(75, "Path/File access error (" + FileFor(application).toStdString() + ")");
  }
}

}  // namespace jx::window
