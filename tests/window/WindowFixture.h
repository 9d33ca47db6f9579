#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/files/FileSystem.h"
#include "platform/services/ScriptedServices.h"
#include "window/Form1.h"
#include "window/QtSettingsStore.h"

namespace jx::test {

// The one application object of the test binary (made by its main).
QApplication& App();

// A window on scripted services, with its settings in a private folder, a desktop folder and a
// program folder of its own.
class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture()
      : store(QString::fromStdString(dir.path().string() + "/config")), services(store) {
    App();
    std::filesystem::create_directories(Desktop());
    std::filesystem::create_directories(ProgramFolder());
    services.SetDesktopFolder(Desktop());
    services.SetProgramFolder(ProgramFolder());
  }

  std::string Desktop() const { return dir.path().string() + "/Desktop"; }
  std::string ProgramFolder() const { return dir.path().string() + "/program"; }

  // Starts (or restarts) the window.
  window::Form1& Start(files::FileSystem& fs = files::TheRealFileSystem()) {
    form.reset();
    form = std::make_unique<window::Form1>(services, fs);
    form->show();
    App().processEvents();
    return *form;
  }

  // The value stored in the settings file, read the way another program would.
  std::string Stored(const char* key) const {
    QSettings file(store.FileFor("Tarnwell"), QSettings::IniFormat);
    return file.value(QString("Juxtaplex/") + key, "<missing>").toString().toStdString();
  }
  void Store(const char* key, const std::string& value) {
    store.Set("Tarnwell", "Juxtaplex", key, value);
  }

  template <typename T>
  T* Control(const char* name) const {
    T* control = form->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // A click, and the run it starts until its end has been shown.
  void Click(const char* button) {
    Control<QPushButton>(button)->click();
    WaitForRun();
  }
  void WaitForRun() {
    QElapsedTimer waited;
    waited.start();
    while (form && form->Running() && waited.elapsed() < 120000) {
      App().processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(form && form->Running()) << "the run did not end";
  }

  // The error reports shown so far, as "location step: description".
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const auto& m : services.Messages()) {
      if (m.title == "Application Error") reports.push_back(m.text);
    }
    return reports;
  }
  std::vector<std::string> PlainMessages() const {
    std::vector<std::string> texts;
    for (const auto& m : services.Messages()) {
      if (m.title != "Application Error") texts.push_back(m.text);
    }
    return texts;
  }

  void Fill(const std::vector<std::string>& entries) {
    for (const auto& e : entries) form->AppendPath(e);
  }

  // Mouse events on the list's viewport at the centre of an entry.
  QPoint EntryCentre(int position) {
    auto& list = form->List();
    return list.visualItemRect(list.topLevelItem(position - 1)).center();
  }
  void ListMouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    QWidget* viewport = form->List().viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  void PressEntry(int position) {
    ListMouse(QEvent::MouseButtonPress, EntryCentre(position), Qt::LeftButton);
  }
  void DragOver(int position) {
    ListMouse(QEvent::MouseMove, EntryCentre(position), Qt::LeftButton);
  }
  void Release(int position) {
    ListMouse(QEvent::MouseButtonRelease, EntryCentre(position), Qt::NoButton);
  }

  TempDir dir;
  window::QtSettingsStore store;
  services::ScriptedServices services;
  std::unique_ptr<window::Form1> form;
};

}  // namespace jx::test
