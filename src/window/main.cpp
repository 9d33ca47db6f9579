#include <QApplication>

#include "platform/core/BuildSettings.h"
#include "platform/files/FileSystem.h"
#include "platform/services/ApplicationTitle.h"
#include "window/Form1.h"
#include "window/QtSettingsStore.h"
#include "window/QtWindowServices.h"
#include "window/ReduceFailureQuestion.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(jx::settings::kProductName);
  QApplication::setApplicationVersion(jx::settings::kVersion);
  QApplication::setOrganizationName(jx::window::kSettingsApplication);

  jx::window::QtSettingsStore store;
  jx::window::QtWindowServices services(store,
                                        jx::services::ApplicationTitle(jx::settings::kProductName));
  jx::window::Form1 window(services, jx::files::TheRealFileSystem());
  services.SetOwner(&window);
  jx::window::AskUserOnReduceFailure(services);
  window.show();
  return QApplication::exec();
}
