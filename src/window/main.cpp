/*
 * Starts the program: it prints help or version text, passes its files to a window already
 * running, or opens its own window and runs the event loop. The text case is settled first, with a
 * QCoreApplication alone. Otherwise QApplication is built, the command line parsed and the user's
 * socket tried under a file lock; a start that finds nobody listening tries to listen itself. The
 * SingleWindow handler reaches the window through theWindow, which is null until the window has
 * been shown.
 */
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/core/BuildSettings.h"
#include "platform/files/FileSystem.h"
#include "platform/services/ApplicationTitle.h"
#include "window/CommandLine.h"
#include "window/Form1.h"
#include "window/QtSettingsStore.h"
#include "window/QtWindowServices.h"
#include "window/ReduceFailureQuestion.h"
#include "window/SingleWindow.h"
#include "window/UserSocket.h"

namespace {

// A path too long for the buffer gives ERANGE and doubles it, from 4096 bytes up to 2 MiB at most;
// after that, or on another error, the root folder stands in.
std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

// The options are read before the toolkit starts, so --help and --version need no display.
bool WantsTextOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // What follows -- is no option, so "-- --help" does not ask for the help text.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V") return true;
  }
  return false;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

int TextOnly(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const jx::window::WindowCommandLine line =
      jx::window::ParseWindowCommandLine(Arguments(argc, argv), CurrentFolder());
  if (line.version) {
    std::printf("juxtaplex %s\n", jx::settings::kVersion);
  } else {
    // ProgramFolder reads no settings, so a store in memory is enough for the constructor.
    jx::services::MemorySettingsStore none;
    jx::window::QtWindowServices services(none, jx::settings::kProductName);
    std::fputs(jx::window::WindowUsage(services.ProgramFolder()).c_str(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsTextOnly(argc, argv)) return TextOnly(argc, argv);

  QApplication app(argc, argv);  // takes the toolkit's own options out of argv
  QApplication::setApplicationName(jx::settings::kProductName);
  QApplication::setApplicationVersion(jx::settings::kVersion);
  QApplication::setOrganizationName(jx::window::kSettingsApplication);
  QGuiApplication::setDesktopFileName(jx::settings::kAppId);

  const jx::window::WindowCommandLine line =
      jx::window::ParseWindowCommandLine(Arguments(argc, argv), CurrentFolder());
  if (!line.error.empty()) {
    std::fprintf(stderr, "juxtaplex: %s\n%s", line.error.c_str(),
                 jx::window::WindowUsage("").c_str());
    return 2;
  }

  // The window of a run that is going on takes the files over and this start ends; otherwise
  // this start's window listens for later ones.
  jx::window::Form1* theWindow = nullptr;
  std::unique_ptr<jx::window::SingleWindow> single;
  const std::string folder = jx::window::UserRuntimeFolder();
  const std::string socket = jx::window::SingleWindow::SocketPath(folder);
  // The terminating NUL needs a byte too: with a limit of 108, a path of 107 bytes is the longest
  // that passes.
  if (!folder.empty() && socket.size() < jx::window::SingleWindow::kMaxSocketPath) {
    // Keep both the probe and Listen inside the lock's scope: released between them, two starts
    // could each find no window and each try to listen.
    const jx::window::FileLock lock(folder + "/juxtaplex.lock");
    using HandOver = jx::window::SingleWindow::HandOver;
    bool windowThere = false;
    if (line.newWindow) {
      windowThere = jx::window::SingleWindow::SomeoneListens(socket);
    } else {
      const HandOver running =
          jx::window::SingleWindow::HandOverFiles(socket, line.files, ::getuid());
      if (running == HandOver::kDone) return 0;
      // Whoever listens without answering keeps the socket; this start then opens a window of its
      // own that does not listen.
      windowThere = running == HandOver::kNoAnswer;
    }
    if (!windowThere) {
      single = std::make_unique<jx::window::SingleWindow>(
          socket, ::getuid(), [&theWindow](const std::vector<std::string>& paths) {
            if (theWindow != nullptr) theWindow->TakeFiles(paths);
          });
      if (!single->Listen()) single.reset();
    }
  }

  jx::window::QtSettingsStore store;
  jx::window::QtWindowServices services(store,
                                        jx::services::ApplicationTitle(jx::settings::kProductName));
  jx::window::Form1 window(services, jx::files::TheRealFileSystem());
  services.SetOwner(&window);
  jx::window::AskUserOnReduceFailure(services);
  window.show();
  theWindow = &window;
  if (!line.files.empty()) {
    // Runs once the event loop has started; line is captured by reference and lives until main
    // returns.
    QTimer::singleShot(0, &window, [&window, &line] { window.TakeFiles(line.files); });
  }
  const int status = QApplication::exec();
  // window is destroyed before single, which was declared earlier, so the handler must no longer
  // find a pointer to it.
  theWindow = nullptr;
  return status;
}
