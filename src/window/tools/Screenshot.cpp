// Pictures of the window for people checking its look.
//   jx-screenshot screen <out.png>              the whole X screen (run under Xvfb beside the
//                                              real program)
//   jx-screenshot samples <program folder> <out.png>
//                                              the window drawn off screen after "Load
//                                              Sample/Example Files", with scripted dialogs
//   jx-screenshot joining <program folder> <out.png>
//                                              the same, in the middle of joining the samples
//                                              (into a temporary folder)
//   jx-screenshot preview <program folder> <out.png>
//                                              the preview window of the samples in a grid cut
//                                              into two files, with a file that cannot be read
//   jx-screenshot output|done <out.png>        the Output dialog, or the box at the end of a
//                                              run, drawn off screen
//   ... samples|joining <program folder> <out.png> <output folder>
//                                              the same with the output folder named (the
//                                              join writes into it), so the picture is the
//                                              same at every run
//   ... samples|joining <program folder> <out.png> <output folder> <pictures folder>
//                                              the same with the samples copied into the
//                                              pictures folder and listed from there, so the
//                                              list shows a folder a reader might have
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files/FileSystem.h"
#include "platform/files/ShortFilename.h"
#include "platform/services/ScriptedServices.h"
#include "window/Form1.h"
#include "window/OutputDialog.h"
#include "window/PreviewWindow.h"
#include "window/QtWindowServices.h"

namespace {

// The samples in a grid of three a row, two rows a file, with a file that is no picture among
// them; the preview window once every thumbnail is drawn.
int PreviewShot(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir out;
  jx::services::MemorySettingsStore store;
  jx::services::ScriptedServices services(store);
  services.SetProgramFolder(argv[2]);
  services.SetDesktopFolder(out.path().toStdString());
  jx::window::Form1 window(services, jx::files::TheRealFileSystem());
  window.PushButton7_Click();
  const std::string broken = out.path().toStdString() + "/Notes.jpg";
  std::ofstream(broken) << "a shopping list, not a picture";
  window.AppendPath(broken);
  jx::LayoutChoices layout;
  layout.wrap = 3;
  layout.perFile = 2;
  layout.gap = 8;
  layout.margin = 8;
  layout.align = jx::Align::kCentre;
  layout.background = {255, 255, 255, 255};
  window.SetLayout(layout);
  window.show();
  window.PushButton11_Click();
  jx::window::PreviewWindow* preview = window.Preview();
  preview->resize(760, 560);
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (preview->Summary()) {
      preview->grab();
      if (preview->ThumbnailsDrawn() == static_cast<int>(window.ListTexts().size()) - 1) break;
    }
    if (timer.elapsed() > 20000) {
      std::fprintf(stderr, "the preview did not complete\n");
      return 1;
    }
  }
  if (!preview->grab().save(argv[3], "PNG")) {
    std::fprintf(stderr, "cannot save %s\n", argv[3]);
    return 1;
  }
  return 0;
}

// A dialog of its own, grabbed once it shows: "output" the Output dialog at its defaults, "done"
// the box at the end of a run.
int DialogShot(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string kind = argv[1];
  const char* out = argv[2];
  bool saved = false;
  auto grabShown = [&] {
    QWidget* shown = QApplication::activeModalWidget();
    if (shown == nullptr) return;
    saved = shown->grab().save(out, "PNG");
    // A box whose buttons include no Cancel ignores a close; ending the dialog always works.
    if (auto* dialog = qobject_cast<QDialog*>(shown)) {
      dialog->done(QDialog::Rejected);
    } else {
      shown->close();
    }
  };
  if (kind == "output") {
    jx::window::OutputDialog dialog(jx::window::OutputChoices{});
    dialog.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(300, grabShown);
    dialog.exec();
  } else {
    jx::services::MemorySettingsStore store;
    jx::window::QtWindowServices services(store, "Juxtaplex");
    QTimer::singleShot(300, grabShown);
    services.DoneBox("Done.", "Wrote joined.jpg in /tmp/Pictures/");
  }
  if (!saved) {
    std::fprintf(stderr, "cannot save %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "output") == 0 || std::strcmp(argv[1], "done") == 0)) {
    return DialogShot(argc, argv);
  }
  if (argc == 3 && std::strcmp(argv[1], "screen") == 0) {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(argv[2], "PNG")) {
      std::fprintf(stderr, "cannot grab the screen\n");
      return 1;
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "preview") == 0) return PreviewShot(argc, argv);
  const bool joining = argc >= 4 && argc <= 6 && std::strcmp(argv[1], "joining") == 0;
  if (argc >= 4 && argc <= 6 && (std::strcmp(argv[1], "samples") == 0 || joining)) {
    QApplication app(argc, argv);
    QTemporaryDir out;
    jx::services::MemorySettingsStore store;
    jx::services::ScriptedServices services(store);
    services.SetProgramFolder(argv[2]);
    services.SetDesktopFolder(argc >= 5 ? std::string(argv[4]) : out.path().toStdString());
    services.AnswerMessage(jx::services::MessageAnswer::kNo);
    jx::window::Form1 window(services, jx::files::TheRealFileSystem());
    if (argc == 6) {
      const std::filesystem::path pictures = argv[5];
      std::error_code error;
      std::filesystem::create_directories(pictures, error);
      for (const std::string& name : jx::files::ListFolderFiles(
               jx::files::TheRealFileSystem(), std::string(argv[2]) + "/Samples", "*.*")) {
        std::filesystem::copy_file(std::filesystem::path(argv[2]) / "Samples" / name,
                                   pictures / name,
                                   std::filesystem::copy_options::overwrite_existing, error);
        window.AppendPath((pictures / name).string());
      }
    } else {
      window.PushButton7_Click();
    }
    window.show();
    // The list's thumbnails and sizes in the picture, its first entries in sight.
    window.List().WaitForFacts();
    window.List().scrollToTop();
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
      while (window.Running()) QApplication::processEvents(QEventLoop::AllEvents, 5);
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
               "usage: jx-screenshot screen <out.png> | output|done <out.png> | samples|joining "
               "<folder> <out.png> "
               "[<output folder> [<pictures folder>]] | preview <folder> <out.png>\n");
  return 2;
}
