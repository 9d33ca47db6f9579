/*
 * Answers requests for message boxes, file dialogs, desktop folders, settings and random numbers
 * with Qt calls. The dialogs share the owner window set through SetOwner, and in MessageBox,
 * InputBox and CopyOfferBox title_ stands in for an empty title.
 */
#pragma once
#include <QPointer>
#include <QWidget>
#include <random>

#include "platform/services/WindowServices.h"

namespace jx::window {

// The window services on Qt and the desktop the program runs on.
class QtWindowServices : public services::WindowServices {
 public:
  QtWindowServices(services::SettingsStore& store, std::string applicationTitle);

  // The window that owns the dialogs.
  void SetOwner(QWidget* owner) { owner_ = owner; }

  services::MessageAnswer MessageBox(const std::string& text, services::MessageButtons buttons,
                                     services::MessageIcon icon, const std::string& title) override;
  services::MessageAnswer DoneBox(const std::string& text, const std::string& detail) override;
  bool ReportBox(const std::string& text, bool offerSkip) override;
  void CopyOfferBox(const std::string& text, const std::string& title,
                    const std::string& copied) override;
  // Cancelling gives an empty string, the same as confirming an empty field.
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::vector<std::string> OpenFiles(const std::string& title,
                                     const std::vector<services::FileFilter>& filters) override;
  std::string ChooseFolder(const std::string& prompt) override;
  void OpenFolder(const std::string& path) override;
  void OpenAddress(const std::string& address) override;
  bool OpenFile(const std::string& path) override;
  std::string DesktopFolder() override;
  std::string ProgramFolder() override;
  services::SettingsStore& Settings() override { return store_; }
  // Seeds from the milliseconds since midnight; until it is called, random_ has its default seed
  // and RandomFraction gives the same sequence in each run.
  void Randomize() override;
  double RandomFraction() override;
  void ProcessPendingEvents() override;

 private:
  // Held by reference, so the store must outlive this object.
  services::SettingsStore& store_;
  std::string title_;
  // Turns null when the window is destroyed; dialogs then open without a parent.
  QPointer<QWidget> owner_;
  std::mt19937 random_;
};

}  // namespace jx::window
