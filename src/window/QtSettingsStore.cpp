/*
 * Keeps each setting as text in the application's INI file, opening a new QSettings object for
 * every read or write. The constructor settles folder_ once, FileFor builds the file name from it,
 * and Get and Set both work in the group named by the section. Get turns what it finds into one
 * string; Set writes at once and raises error 75 when the status shows a failure.
 */
#include "window/QtSettingsStore.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/core/RuntimeError.h"

namespace jx::window {

QtSettingsStore::QtSettingsStore(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) {
    folder_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }
}

QString QtSettingsStore::FileFor(const std::string& application) const {
  return folder_ + "/" + QString::fromStdString(application) + ".ini";
}

std::optional<std::string> QtSettingsStore::Get(const std::string& application,
                                                const std::string& section,
                                                const std::string& key) {
  QSettings settings(FileFor(application), QSettings::IniFormat);
  settings.beginGroup(QString::fromStdString(section));
  const QString name = QString::fromStdString(key);
  // A missing key gives nullopt, but a key with empty text gives an empty string, so the caller
  // can tell them apart.
  if (!settings.contains(name)) return std::nullopt;
  const QVariant value = settings.value(name);
  // An unquoted value with commas, typed into the file by hand, reads back as a list.
  if (value.typeId() == QMetaType::QStringList) {
    return value.toStringList().join(",").toStdString();
  }
  return value.toString().toStdString();
}

void QtSettingsStore::Set(const std::string& application, const std::string& section,
                          const std::string& key, const std::string& value) {
  QSettings settings(FileFor(application), QSettings::IniFormat);
  settings.beginGroup(QString::fromStdString(section));
  settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings.endGroup();
  // setValue alone may leave the change in memory; sync writes it out, so the status read next
  // covers the file access too.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    Raise(75, "Path/File access error (" + FileFor(application).toStdString() + ")");
  }
}

}  // namespace jx::window
