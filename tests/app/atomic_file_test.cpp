#include "app/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "../write_limit.h"

namespace sw {
namespace {

std::vector<std::string> Entries(const test::TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFile, ReplacesAndKeepsThePermissions) {
  test::TempFolder folder;
  folder.Write("a.ini", "old");
  chmod(folder.File("a.ini").c_str(), 0640);
  std::string reason;
  ASSERT_TRUE(ReplaceFileContent(folder.File("a.ini"), "new text", reason)) << reason;
  EXPECT_EQ(folder.Read("a.ini"), "new text");
  EXPECT_EQ(ModeOf(folder.File("a.ini")), 0640u);

  const mode_t oldMask = umask(022);
  ASSERT_TRUE(ReplaceFileContent(folder.File("b.ini"), "", reason)) << reason;
  umask(oldMask);
  EXPECT_EQ(folder.Read("b.ini"), "");
  EXPECT_EQ(ModeOf(folder.File("b.ini")), 0644u);
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// A disk that fills up part way through: the earlier file stays as it was, no temporary file
// is left, and the reason is the system's.
TEST(AtomicFile, WriteFailureLeavesTheEarlierFileAndNoTemporaryFile) {
  test::TempFolder folder;
  const std::string earlier(3000, 'e');
  folder.Write("a.ini", earlier);
  std::string reason;
  bool written;
  {
    const test::TWriteLimit full(4096);
    written = ReplaceFileContent(folder.File("a.ini"), std::string(10000, 'n'), reason);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(reason, "write failed (File too large)");
  EXPECT_EQ(folder.Read("a.ini"), earlier);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"a.ini"});
}

TEST(AtomicFile, FailuresNameTheSystemsReason) {
  test::TempFolder folder;
  folder.Write("plain", "x");
  std::filesystem::create_directories(folder.File("dir.ini"));
  std::string reason;
  EXPECT_FALSE(ReplaceFileContent(folder.File("plain/a.ini"), "x", reason));
  EXPECT_EQ(reason, "cannot create a temporary file (Not a directory)");
  EXPECT_FALSE(ReplaceFileContent(folder.File("dir.ini"), "x", reason));
  EXPECT_EQ(reason, "cannot replace the file (Is a directory)");
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir.ini")));
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"dir.ini", "plain"}));
}

TEST(AtomicFile, StaleTemporaryFilesOfOurPatternOnlyAreRemoved) {
  test::TempFolder folder;
  const std::vector<std::string> kept = {
      "a.ini",
      "a.ini.backup",          // a user's file of the old mkstemp shape
      "a.ini.swtmp-ABC12",     // five, not six
      "a.ini.swtmp-ABC1234",   // seven
      "a.ini.swtmp-AB_123",    // not a letter or digit
      ".swtmp-ABC123",         // nothing before the marker
      "dir.swtmp-ABC123",      // a folder
      "link.swtmp-ABC123",     // a link, even to a file
      "held.ini.swtmp-Qw3rty"  // its writer is still at work
  };
  for (const auto& name : kept) {
    if (name != "dir.swtmp-ABC123" && name != "link.swtmp-ABC123") folder.Write(name, "k");
  }
  std::filesystem::create_directories(folder.File("dir.swtmp-ABC123"));
  std::filesystem::create_symlink(folder.File("a.ini"), folder.File("link.swtmp-ABC123"));
  folder.Write("a.ini.swtmp-x7Yz09", "stale");
  folder.Write("b.jpg.swtmp-000000", "stale");

  // The writer is another process, as a second run of the program would be.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(folder.File("held.ini.swtmp-Qw3rty").c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path()), 2);
  std::vector<std::string> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Entries(folder), sorted);

  // Once its writer is gone (killed, as by a crash), the file is stale as well.
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path()), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.File("held.ini.swtmp-Qw3rty")));
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.File("missing")), 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace sw
