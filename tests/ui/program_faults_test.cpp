// The built program, run unattended as a user or a hostile environment would run it: what it
// passes over, where it writes settings, how it waits for another program, what its lines
// look like.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../process_probe.h"
#include "base/ini_file.h"
#include "batch_fixtures.h"

namespace sw {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The regular files below folder, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The built program in a program folder of its own (which is its settings folder).
class ProgramFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(SHRINKWELL_EXE, folder.File("shrinkwell"));
    // The HEIF decoder's own program lives beside the executable.
    fs::copy_file(fs::path(SHRINKWELL_EXE).parent_path() / "shrinkwell-heif-decoder",
                  folder.File("shrinkwell-heif-decoder"));
    test::CopyLanguageFolder(folder);
    Settings("");
  }

  // Shrinkwell.ini: English, the given lines after the [Main] section.
  void Settings(const std::string& more) {
    folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\n" + more);
  }

  std::string Picture(const std::string& name, int seed = 1) {
    const std::string path = folder.File(name);
    test::WritePicture(path, test::WavePicture(240, 160, seed));
    return path;
  }

  void Start(QProcess& process, const QStringList& arguments,
             const std::function<void()>& inChild = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(folder.Path()));
    if (inChild) process.setChildProcessModifier(inChild);
    process.start(QString::fromStdString(folder.File("shrinkwell")), arguments);
  }

  // Runs "shrinkwell /Auto=1 arguments..."; false when it did not end in time.
  bool Run(const std::vector<std::string>& arguments, const std::function<void()>& inChild = {}) {
    QStringList list{"/Auto=1"};
    for (const auto& a : arguments) list << QString::fromStdString(a);
    QProcess process;
    Start(process, list, inChild);
    return Finish(process, 60000);
  }

  bool Finish(QProcess& process, int milliseconds) {
    if (!process.waitForFinished(milliseconds)) return false;
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    errors = process.readAllStandardError().toStdString();
    output = process.readAllStandardOutput().toStdString();
    return true;
  }

  test::TempFolder folder;
  int exitCode = -1;
  std::string errors;
  std::string output;
};

// Runs as the unprivileged user "nobody" when the test runs as root, for whom no permission
// bit forbids anything: the whole test folder is handed to that user first.
std::function<void()> AsOrdinaryUser(const test::TempFolder& folder) {
  if (geteuid() != 0) return {};
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
    lchown(entry.path().c_str(), 65534, 65534);
  }
  lchown(folder.Path().c_str(), 65534, 65534);
  return [] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
  };
}

// A fault inside the HEIF decoder (here its program aborts, as libheif does on a failed
// assertion) fails that file with a message naming it; the run goes on with the pictures
// after it and ends with status 1, not killed by the abort.
TEST_F(ProgramFaultsTest, AnAbortInsideTheHeifDecoderFailsOnlyThatFile) {
  const std::string decoder = folder.File("shrinkwell-heif-decoder");
  fs::remove(decoder);
  std::ofstream(decoder) << "#!/bin/sh\necho \"Assertion 'imginfo' failed.\" >&2\nkill -ABRT $$\n";
  fs::permissions(decoder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::copy_file(std::string(SHRINKWELL_TEST_DATA) + "/heif/marker.heic", folder.File("x.heic"));
  const std::string before = Picture("before.jpg");
  const std::string after = Picture("z_after.jpg", 2);
  ASSERT_TRUE(Run({before, folder.File("x.heic"), after}));
  EXPECT_EQ(exitCode, 1) << errors;
  EXPECT_TRUE(Contains(errors, "x.heic\": the HEIF decoder failed on this file (it crashed: "
                               "Aborted (signal 6); it said: Assertion 'imginfo' failed.)"))
      << errors;
  EXPECT_TRUE(fs::exists(folder.File("comp_before.jpg")));
  EXPECT_TRUE(fs::exists(folder.File("comp_z_after.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("comp_x.jpg")));
}

// Pictures and folders that cannot be read are named, and the run fails; so does a folder
// argument that cannot be read at all, and one that does not exist.
TEST_F(ProgramFaultsTest, WhatAFolderScanPassesOverIsNamedAndFailsTheRun) {
  Picture("pics/a.jpg");
  Picture("pics/unread.jpg");
  Picture("pics/locked/b.jpg");
  Picture("closed/c.jpg");
  const auto inChild = AsOrdinaryUser(folder);
  chmod(folder.File("pics/unread.jpg").c_str(), 0);
  chmod(folder.File("pics/locked").c_str(), 0);
  chmod(folder.File("closed").c_str(), 0);
  const bool ended =
      Run({folder.File("pics"), folder.File("closed"), folder.File("nosuch")}, inChild);
  chmod(folder.File("pics/locked").c_str(), 0755);
  chmod(folder.File("closed").c_str(), 0755);
  ASSERT_TRUE(ended);
  EXPECT_EQ(exitCode, 1) << errors;
  EXPECT_EQ(Lines(output), 1) << output;
  EXPECT_TRUE(fs::exists(folder.File("pics/comp_a.jpg")));
  for (const std::string& line :
       {"\"" + folder.File("pics/unread.jpg") + "\": cannot be read (Permission denied); passed over",
        "\"" + folder.File("pics/locked") + "\": cannot read the folder (Permission denied); passed over",
        "\"" + folder.File("closed") + "\": cannot read the folder (Permission denied); passed over",
        "\"" + folder.File("nosuch") + "\": no such file or folder; skipped"}) {
    EXPECT_TRUE(Contains(errors, line + "\n")) << line << "\n" << errors;
  }
  EXPECT_FALSE(Contains(errors, "unknown file extension")) << errors;
}

// A destination below the added folder is no source: run after run converts the same two
// pictures.
TEST_F(ProgramFaultsTest, TheDestinationInsideAnAddedFolderIsNotScanned) {
  Settings("[Destination]\nDirSource=0\nDirFixed=1\nDestDir=" + folder.File("F/web") +
           "\nKeepFolders=1\nNamePrefix=1\nPrefix=comp_\n");
  Picture("F/a.jpg", 1);
  Picture("F/sub/b.jpg", 2);
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Run({folder.File("F")}));
    // The first run writes both; the later ones find both written and skip them.
    EXPECT_EQ(Lines(output) + Lines(errors), 2) << output << errors;
    EXPECT_EQ(FilesBelow(folder.File("F/web")),
              (std::vector<std::string>{"comp_a.jpg", "sub/comp_b.jpg"}));
  }
}

// Output names up to the file system's limit of 255 bytes; a user's file that merely looks
// like an earlier temporary name stays.
TEST_F(ProgramFaultsTest, LongOutputNamesAndUsersFilesBesideThem) {
  const std::string base(246, 'n');  // "comp_" + 246 + ".jpg" = 255 bytes
  Picture("pics/" + base + ".png");
  folder.Write("pics/holiday.swtmp-2024ab", "mine");
  ASSERT_TRUE(Run({folder.File("pics/" + base + ".png")}));
  EXPECT_EQ(exitCode, 0) << errors;
  EXPECT_TRUE(fs::exists(folder.File("pics/comp_" + base + ".jpg")));
  EXPECT_EQ(folder.Read("pics/holiday.swtmp-2024ab"), "mine");
}

// A line break in a sub-folder's name is written as "\n": one converted file, one line.
TEST_F(ProgramFaultsTest, ALineBreakInANameDoesNotSplitTheLine) {
  Settings("[Destination]\nDirSource=0\nDirFixed=1\nDestDir=" + folder.File("out") +
           "\nKeepFolders=1\nNamePrefix=1\nPrefix=\n");
  Picture("F/two\nlines/x.jpg");
  ASSERT_TRUE(Run({folder.File("F")}));
  EXPECT_EQ(exitCode, 0) << errors;
  EXPECT_EQ(Lines(output), 1) << output;
  EXPECT_TRUE(Contains(output, "\"" + folder.File("out/two\\nlines/x.jpg") + "\"")) << output;
  EXPECT_TRUE(fs::exists(folder.File("out/two\nlines/x.jpg")));
}

// Settings files outside the settings folder are never taken, and the user is told; so is a
// mistyped /Ini.
TEST_F(ProgramFaultsTest, SettingsFilesOutsideTheSettingsFolderAreRefused) {
  test::TempFolder elsewhere;
  elsewhere.Write("target.ini", "[Main]\n");
  const std::string relative = fs::relative(elsewhere.File("target.ini"), folder.Path()).string();
  fs::create_symlink(elsewhere.File("target.ini"), folder.File("link.ini"));
  const std::string picture = Picture("pics/a.jpg");
  struct Case {
    std::string parameter, note;
  };
  for (const Case& c :
       {Case{"/Ini=" + relative, "The settings file \"" + relative + "\" lies outside"},
        Case{"/Ini=link.ini", "The settings file \"link.ini\" is a symbolic link"},
        Case{"/Ini=mistyped.ini", "The settings file \"mistyped.ini\" given by /Ini does not exist"}}) {
    SCOPED_TRACE(c.parameter);
    ASSERT_TRUE(Run({c.parameter, picture}));
    EXPECT_TRUE(Contains(errors, c.note)) << errors;
    EXPECT_TRUE(fs::exists(folder.File("pics/comp_a.jpg")));
    EXPECT_EQ(elsewhere.Read("target.ini"), "[Main]\n");
    EXPECT_EQ(TIniFile(folder.File("Shrinkwell.ini")).ReadString("Main", "Setting", ""),
              "Shrinkwell.ini");
  }
  // The stored choice of an earlier version is not followed either.
  Settings("Setting=link.ini\n");
  ASSERT_TRUE(Run({picture}));
  EXPECT_TRUE(Contains(errors, "The settings file \"link.ini\" is a symbolic link")) << errors;
  EXPECT_EQ(elsewhere.Read("target.ini"), "[Main]\n");
}

// Another program holds the settings folder and never lets go: the run gives up after its
// stated time, names the folder, and writes no file.
TEST_F(ProgramFaultsTest, AHolderThatNeverLetsGoEndsTheWaitAfterItsTime) {
  Settings("[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=5\n");
  const std::string picture = Picture("pics/a.jpg");
  const int held = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const bool ended = Run({picture});
  close(held);
  ASSERT_TRUE(ended);
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(Contains(errors, "The settings folder \"" + folder.Path() +
                                   "\" is locked by another running program; gave up after "
                                   "waiting 10 s")) << errors;
  EXPECT_FALSE(fs::exists(folder.File("pics/Compressed_0005.jpg")));
}

// Whether process has the folder open (as the lock's wait does).
bool HasOpen(qint64 pid, const std::string& folder) {
  std::error_code error;
  const std::string wanted = fs::path(folder).lexically_normal().parent_path().string();
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error).string() == wanted) return true;
  }
  return false;
}

// A termination signal ends the wait for another program's lock: the run stops at once,
// says so, and writes no file.
TEST_F(ProgramFaultsTest, ASignalEndsTheWaitForTheSettingsLock) {
  Settings("[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=5\n");
  const std::string picture = Picture("pics/a.jpg");
  const int held = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  QProcess process;
  Start(process, {"/Auto=1", QString::fromStdString(picture)});
  ASSERT_TRUE(process.waitForStarted());
  // The wait keeps the folder open; seen for 200 ms on end, with the signal handler in
  // place, it is the wait and not a passing look at the folder during the start.
  int seen = 0;
  for (int i = 0; i < 3000 && seen < 10; ++i) {
    const bool waiting =
        test::CatchesTermination(process.processId()) && HasOpen(process.processId(), folder.Path());
    seen = waiting ? seen + 1 : 0;
    QThread::msleep(20);
  }
  ASSERT_EQ(seen, 10) << "the program never waited for the lock";
  kill(static_cast<pid_t>(process.processId()), SIGTERM);
  // Well within the 10 s after which the wait would give up by itself.
  const bool stopped = Finish(process, 8000);
  close(held);
  if (!stopped) Finish(process, 60000);
  EXPECT_TRUE(stopped) << "the signal did not end the wait";
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(Contains(errors, "is locked by another running program; stopped while waiting "
                               "for it")) << errors;
  EXPECT_TRUE(Contains(errors, "Stopped")) << errors;
  EXPECT_FALSE(fs::exists(folder.File("pics/Compressed_0005.jpg")));
}

}  // namespace
}  // namespace sw
