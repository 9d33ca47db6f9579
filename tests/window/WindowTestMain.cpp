// The window tests share one application object that lives for the whole run and ends before
// the toolkit's own statics do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "WindowFixture.h"

namespace jx::test {
namespace {
QApplication* theApp = nullptr;
}  // namespace

QApplication& App() {
  return *theApp;
}

}  // namespace jx::test

int main(int argc, char** argv) {
  // Never a real display: also when the build lists the tests.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The toolkit's screen without a display is 800 × 600, smaller than the window at its full
  // height; the tests run on a desktop's screen, and those of small screens choose their own.
  QTemporaryDir screens;
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.isValid()) {
    const QString config = screens.filePath("screens.json");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1280,
                   "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      file.close();
      qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
  }
  QApplication app(argc, argv);
  jx::test::theApp = &app;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
