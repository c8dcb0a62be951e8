// The built program started as a user would from a terminal: information requests and a
// start without any display.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "batch_fixtures.h"
#include "run/start_options.h"

namespace sw {
namespace {

// The defaults describe a run that did not finish: not ended, status -1 and no output.
struct TRun {
  bool ended = false;
  int status = -1;
  std::string out, err;
};

// Runs the program in a program folder of its own with no display and no platform chosen.
TRun RunWithoutDisplay(const test::TempFolder& folder, const QStringList& arguments) {
  // Without skip_existing the second call for one folder would throw, as when a test asks for the
  // help and then the version.
  std::filesystem::copy_file(SHRINKWELL_EXE, folder.File("shrinkwell"),
                             std::filesystem::copy_options::skip_existing);
  if (!std::filesystem::exists(folder.File("Language"))) test::CopyLanguageFolder(folder);
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  // The child would inherit these from the session running the tests, and any of them could give
  // it a display or a platform.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  process.setProcessEnvironment(env);
  // A relative argument such as photo.jpg is thereby looked up in the test's folder.
  process.setWorkingDirectory(QString::fromStdString(folder.Path()));
  process.start(QString::fromStdString(folder.File("shrinkwell")), arguments);
  TRun run;
  // The limit is 20 seconds. A program that could not be started also gives false here, so ended
  // stays false for both.
  run.ended = process.waitForFinished(20000);
  if (!run.ended) {
    // The second wait lets the killed process finish before the QProcess is destroyed.
    process.kill();
    process.waitForFinished();
    return run;
  }
  // The exit code has a meaning only after a normal exit. A crash therefore gives ended true with
  // status -1, which no test takes for success.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

TEST(StartProgram, HelpAndVersionNeedNoDisplay) {
  test::TempFolder folder;
  const TRun help = RunWithoutDisplay(folder, {"--help"});
  ASSERT_TRUE(help.ended);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("/Auto=1"), std::string::npos);
  EXPECT_NE(help.out.find("Settings files: " + folder.Path()), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  const TRun version = RunWithoutDisplay(folder, {"--version"});
  ASSERT_TRUE(version.ended);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Shrinkwell 0.9.4.0\n");
  // Neither started the window, so no settings were written.
  EXPECT_FALSE(std::filesystem::exists(folder.File("Shrinkwell.ini")));
}

TEST(StartProgram, WithoutDisplayAndWithoutAutoEndsWithHint) {
  test::TempFolder folder;
  folder.Write("photo.jpg", "not opened");
  const TRun run = RunWithoutDisplay(folder, {"photo.jpg"});
  ASSERT_TRUE(run.ended) << "the program waited for a window nobody sees";
  // The run has a status of its own for this case, and the hint goes to the error stream, leaving
  // standard output empty.
  EXPECT_EQ(run.status, kExitNoDisplay);
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/Auto=1"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

TEST(StartProgram, WithoutDisplayAnUnattendedRunStillWorks) {
  test::TempFolder folder;
  const TRun run = RunWithoutDisplay(folder, {"/Auto=1"});  // an empty list
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace sw
