#include "base/atomic_file.h"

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
#include "base/error.h"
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

// A link at the name is replaced itself, never written through: the temporary file is made in
// the name's own folder, and the file the link led to keeps its content and permissions; the
// new file gets the bits of a new file, not the link's.
TEST(AtomicFile, ReplacesALinkItselfAndNeverItsTarget) {
  test::TempFolder folder;
  folder.Write("elsewhere/victim.txt", "victim");
  chmod(folder.File("elsewhere/victim.txt").c_str(), 0600);
  std::filesystem::create_directories(folder.File("out"));
  std::filesystem::create_symlink("../elsewhere/victim.txt", folder.File("out/a.jpg"));
  std::filesystem::create_symlink("../elsewhere/none.txt", folder.File("out/b.jpg"));
  std::string reason;
  const mode_t oldMask = umask(022);
  ASSERT_TRUE(ReplaceFileContent(folder.File("out/a.jpg"), "picture", reason)) << reason;
  ASSERT_TRUE(ReplaceFileContent(folder.File("out/b.jpg"), "picture", reason)) << reason;
  umask(oldMask);
  for (const char* name : {"out/a.jpg", "out/b.jpg"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File(name))) << name;
    EXPECT_EQ(folder.Read(name), "picture");
    EXPECT_EQ(ModeOf(folder.File(name)), 0644u);
  }
  EXPECT_EQ(folder.Read("elsewhere/victim.txt"), "victim");
  EXPECT_EQ(ModeOf(folder.File("elsewhere/victim.txt")), 0600u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere/none.txt")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("elsewhere")),
                          std::filesystem::directory_iterator()),
            1);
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
      "a.ini.backup",                   // a user's file of the old mkstemp shape
      "holiday.swtmp-2024ab",           // a user's file of this program's earlier shape
      ".shrinkwell-tmp-ABCDEFGHIJK",    // eleven, not twelve
      ".shrinkwell-tmp-ABCDEFGHIJKLM",  // thirteen
      ".shrinkwell-tmp-ABCDEF_HIJKL",   // not a letter or digit
      "a.shrinkwell-tmp-ABCDEFGHIJKL",  // something before the prefix
      ".shrinkwell-tmp-dirDEFGHIJKL",   // a folder
      ".shrinkwell-tmp-linkEFGHIJKL",   // a link, even to a file
      ".shrinkwell-tmp-heldEFGHIJKL"    // its writer is still at work
  };
  for (const auto& name : kept) {
    if (name.find("dirD") == std::string::npos && name.find("linkE") == std::string::npos) {
      folder.Write(name, "k");
    }
  }
  std::filesystem::create_directories(folder.File(".shrinkwell-tmp-dirDEFGHIJKL"));
  std::filesystem::create_symlink(folder.File("a.ini"), folder.File(".shrinkwell-tmp-linkEFGHIJKL"));
  folder.Write(".shrinkwell-tmp-x7Yz09x7Yz09", "stale");
  folder.Write(".shrinkwell-tmp-000000000000", "stale");
  // The first seven are not of the form; the last three are, and stay for other reasons.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_FALSE(IsTemporaryName(kept[i])) << kept[i];
  for (std::size_t i = 7; i < kept.size(); ++i) EXPECT_TRUE(IsTemporaryName(kept[i])) << kept[i];
  EXPECT_TRUE(IsTemporaryName(".shrinkwell-tmp-x7Yz09x7Yz09"));

  // The writer is another process, as a second run of the program would be.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(folder.File(".shrinkwell-tmp-heldEFGHIJKL").c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path()), 2);
  std::vector<std::string> sorted = kept;
  sorted.erase(std::find(sorted.begin(), sorted.end(), ".shrinkwell-tmp-dirDEFGHIJKL"));
  sorted.push_back(".shrinkwell-tmp-dirDEFGHIJKL");
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Entries(folder), sorted);

  // Once its writer is gone (killed, as by a crash), the file is stale as well.
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path()), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.File(".shrinkwell-tmp-heldEFGHIJKL")));
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder.File("missing")), 0);
  close(ready[0]);
  close(ready[1]);
}

// The temporary name is of one length whatever the target's: a target may take the file
// system's whole name length.
TEST(AtomicFile, TargetNamesUpToTheFileSystemsLimitWork) {
  test::TempFolder folder;
  std::vector<std::string> temporaries;
  SetTemporaryCreatedHook([&](const std::string& path) { temporaries.push_back(path); });
  for (const std::size_t length : {1u, 200u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 1, 'n') + "x";
    std::string reason;
    EXPECT_TRUE(ReplaceFileContent(folder.File(name), "bytes", reason)) << reason;
    EXPECT_EQ(folder.Read(name), "bytes");
  }
  SetTemporaryCreatedHook({});
  ASSERT_EQ(temporaries.size(), 3u);
  for (const std::string& path : temporaries) {
    EXPECT_EQ(path.rfind(folder.Path(), 0), 0u) << path;
    EXPECT_TRUE(IsTemporaryName(path.substr(folder.Path().size()))) << path;
  }
  EXPECT_NE(temporaries[0], temporaries[1]);
}

// Another program's cleaner in the moment between creating the temporary file and locking
// it: the file looks stale and goes. The write notices and uses another file.
TEST(AtomicFile, ACleanerBeforeTheLockCostsNothing) {
  test::TempFolder folder;
  folder.Write("a.ini", "old");
  int cleaned = 0, created = 0;
  SetTemporaryCreatedHook([&](const std::string& path) {
    ++created;
    // The cleaner of a second process: a lock of its own open file and the unlink.
    if (created == 1) cleaned = RemoveStaleTemporaryFiles(folder.Path());
    EXPECT_TRUE(created > 1 || !std::filesystem::exists(path));
  });
  std::string reason;
  const bool written = ReplaceFileContent(folder.File("a.ini"), "new", reason);
  SetTemporaryCreatedHook({});
  EXPECT_TRUE(written) << reason;
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(folder.Read("a.ini"), "new");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"a.ini"});

}


// Another process holds the folder's lock until the returned descriptor of the pipe to it is
// closed.
struct THeldFolder {
  explicit THeldFolder(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    holder = fork();
    if (holder == 0) {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      flock(fd, LOCK_EX);
      (void)!write(ready[1], "r", 1);
      char c;
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    char c;
    held = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~THeldFolder() {
    (void)!write(release[1], "x", 1);
    waitpid(holder, nullptr, 0);
    close(release[0]);
    close(release[1]);
  }
  pid_t holder = -1;
  int release[2] = {-1, -1};
  bool held = false;
};

std::string LockFailure(const std::string& path) {
  try {
    const TFolderLock lock(path);
  } catch (const ReportedError& e) {
    return std::string("told before: ") + e.what();
  } catch (const Error& e) {
    return e.what();
  }
  return "locked";
}

bool gCancelLockWait = false;

// A holder that never lets go: the wait ends after its time or at a termination signal,
// naming the folder; once it gave up, the process does not wait again.
TEST(FolderLock, AWaitEndsAfterItsTimeOrAtASignal) {
  test::TempFolder folder;
  const std::string settings = folder.File("Shrinkwell.ini");
  ASSERT_EQ(LockFailure(settings), "locked");
  SetFolderLockWaitForTests(200);
  {
    const THeldFolder held(folder.Path());
    ASSERT_TRUE(held.held);
    const std::string message = "The settings folder \"" + folder.Path() +
                                "\" is locked by another running program";
    EXPECT_EQ(LockFailure(settings), message + "; gave up after waiting 1 s");
    EXPECT_EQ(LockFailure(settings), "told before: " + message + "; gave up after waiting 1 s");

    SetFolderLockWaitForTests(600 * 1000);  // longer than the test may take
    SetFolderLockCancel([] { return gCancelLockWait; });
    gCancelLockWait = true;
    EXPECT_EQ(LockFailure(settings), message + "; stopped while waiting for it");
  }
  // Free again: the lock is taken, also after a give-up.
  EXPECT_EQ(LockFailure(settings), "locked");
  SetFolderLockCancel(nullptr);
  gCancelLockWait = false;
  SetFolderLockWaitForTests(kFolderLockWaitSeconds * 1000);
  EXPECT_EQ(LockFailure(settings), "locked");
}

}  // namespace
}  // namespace sw
