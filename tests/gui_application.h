#pragma once

#include <QGuiApplication>
#include <cstdlib>

namespace sw::test {

// Text on pictures needs a QGuiApplication; the plain suites have none of their own. Creates
// one on the offscreen platform (unless the environment names another) the first time, and
// keeps it until the program ends.
inline void EnsureGuiApplication() {
  if (qGuiApp != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "core_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace sw::test
