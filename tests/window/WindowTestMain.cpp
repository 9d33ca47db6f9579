// The window tests share one application object that lives for the whole run and ends before
// the toolkit's own statics do.
#include <gtest/gtest.h>

#include <QApplication>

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
  QApplication app(argc, argv);
  jx::test::theApp = &app;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
