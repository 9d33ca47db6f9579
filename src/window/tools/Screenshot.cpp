// Pictures of the window for people checking its look.
//   jx-screenshot screen <out.png>              the whole X screen (run under Xvfb beside the
//                                              real program)
//   jx-screenshot samples <program folder> <out.png>
//                                              the window drawn off screen after "Load
//                                              Sample/Example Files", with scripted dialogs
//   jx-screenshot joining <program folder> <out.png>
//                                              the same, in the middle of joining the samples
//                                              (into a temporary folder)
//   ... samples|joining <program folder> <out.png> <output folder>
//                                              the same with the output folder named (the
//                                              join writes into it), so the picture is the
//                                              same at every run
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "platform/files/FileSystem.h"
#include "platform/services/ScriptedServices.h"
#include "window/Form1.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "screen") == 0) {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(argv[2], "PNG")) {
      std::fprintf(stderr, "cannot grab the screen\n");
      return 1;
    }
    return 0;
  }
  const bool joining = (argc == 4 || argc == 5) && std::strcmp(argv[1], "joining") == 0;
  if ((argc == 4 || argc == 5) && (std::strcmp(argv[1], "samples") == 0 || joining)) {
    QApplication app(argc, argv);
    QTemporaryDir out;
    jx::services::MemorySettingsStore store;
    jx::services::ScriptedServices services(store);
    services.SetProgramFolder(argv[2]);
    services.SetDesktopFolder(argc == 5 ? std::string(argv[4]) : out.path().toStdString());
    services.AnswerMessage(jx::services::MessageAnswer::kNo);
    jx::window::Form1 window(services, jx::files::TheRealFileSystem());
    window.PushButton7_Click();
    window.show();
    QApplication::processEvents();
    bool saved = false;
    if (joining) {
      // The third picture on its way.
      const auto* bar = window.findChild<QProgressBar*>("ProgressBar1");
      int pictures = 0;
      QString last;
      services.OnPendingEvents([&] {
        if (bar->text() != last && bar->text().startsWith("Processing")) {
          last = bar->text();
          if (++pictures == 3) saved = window.grab().save(argv[3], "PNG");
        }
      });
      window.PushButton2_Click();
    } else {
      saved = window.grab().save(argv[3], "PNG");
    }
    if (!saved) {
      std::fprintf(stderr, "cannot save %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: jx-screenshot screen <out.png> | samples|joining <folder> <out.png> "
               "[<output folder>]\n");
  return 2;
}
