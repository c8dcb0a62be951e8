#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  // The offscreen platform's own screen (800 x 800) is narrower than the main window's
  // smallest width, so saved window bounds could not come back as they were; the tests get a
  // common desktop screen instead.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string config;
  if (platform == nullptr || std::strcmp(platform, "offscreen") == 0) {
    config = (std::filesystem::temp_directory_path() /
              ("shrinkwell-test-screen-" + std::to_string(getpid()) + ".json"))
                 .string();
    std::ofstream(config) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920,)"
                             R"( "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,)"
                             R"( "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  // A first start takes the desktop's language. The suites run as on a German desktop (the
  // language of the program's first starts when they were written), whatever the machine's:
  // its messages German, its numbers as the machine has them (LANG, LC_NUMERIC). Tests of
  // other desktops set the variables themselves (tests/desktop_locale.h).
  unsetenv("LC_ALL");
  unsetenv("LANGUAGE");
  setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
  int status = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  if (!config.empty()) std::filesystem::remove(config);
  return status;
}
