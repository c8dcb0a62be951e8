/*
 * Checks that CopyReplacing and WriteReplacing either put the whole new content at the destination
 * or return false and leave the earlier file there, and that SameFile knows one file under several
 * paths. The tests of copying and writing list the destination folder afterwards, so a leftover
 * temporary file fails them too. Failures come from real conditions in a temporary folder:
 * missing, empty or read-only files, folders in the way, a write limit and a small mounted file
 * system.
 */
#include "batch/safe_copy.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <functional>

#include "../qstring_printer.h"
#include "../test_folder.h"
#include "../write_limit.h"

namespace sw {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Hidden entries are asked for because temporary names can begin with a dot, and would otherwise
// go unnoticed. Sorting by name gives the fixed order that the expected lists rely on.
QStringList Entries(const test::TempFolder& folder, const std::string& sub = "") {
  return QDir(Q(folder.File(sub)))
      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(SafeCopy, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  test::TempFolder folder;
  folder.Write("work.jpg", std::string(3 << 20, 'n'));  // several chunks
  folder.Write("out/dest.jpg", "old");
  ASSERT_TRUE(CopyReplacing(Q(folder.File("work.jpg")), Q(folder.File("out/dest.jpg"))));
  EXPECT_EQ(folder.Read("out/dest.jpg"), std::string(3 << 20, 'n'));
  EXPECT_EQ(Entries(folder, "out"), QStringList({"dest.jpg"}));
  ASSERT_TRUE(CopyReplacing(Q(folder.File("work.jpg")), Q(folder.File("out/new.jpg"))));
  EXPECT_EQ(Entries(folder, "out"), QStringList({"dest.jpg", "new.jpg"}));
}

// Every failing copy leaves what was at the destination, and nothing else, behind. The cases
// fail for root too: none of them rests on permission checks that root passes.
TEST(SafeCopy, FailedCopyLeavesTheDestinationAsItWas) {
  struct Case {
    const char* name;
    const char* source;
    const char* dest;
    std::function<void(test::TempFolder&)> setUp;
    QStringList entriesAfter;  // of the folder "out"
  };
  // Root may write to a file of mode 0444, and a rename ignores the mode of the file it replaces,
  // so the read-only case fails as expected only if the copy looks at the mode itself.
  const Case cases[] = {
      {"missing source", "none.jpg", "out/dest.jpg", [](test::TempFolder&) {}, {"dest.jpg"}},
      {"read-only target",
       "work.jpg",
       "out/dest.jpg",
       [](test::TempFolder& f) { chmod(f.File("out/dest.jpg").c_str(), 0444); },
       {"dest.jpg"}},
      {"folder at the target",
       "work.jpg",
       "out/dir",
       [](test::TempFolder& f) { std::filesystem::create_directory(f.File("out/dir")); },
       {"dest.jpg", "dir"}},
      {"file where the folder should be",
       "work.jpg",
       "out/dest.jpg/x.jpg",
       [](test::TempFolder&) {},
       {"dest.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, as a read-only file or an added folder would carry over into
    // the next. The setup runs after the writes because chmod needs the file to exist.
    test::TempFolder folder;
    folder.Write("work.jpg", "new");
    folder.Write("out/dest.jpg", "old");
    c.setUp(folder);
    EXPECT_FALSE(CopyReplacing(Q(folder.File(c.source)), Q(folder.File(c.dest))));
    EXPECT_EQ(folder.Read("out/dest.jpg"), "old");
    EXPECT_EQ(Entries(folder, "out"), c.entriesAfter);
  }
}

TEST(SafeCopy, FailuresGiveTheReason) {
  test::TempFolder folder;
  folder.Write("work.jpg", "new");
  folder.Write("empty.jpg", "");
  folder.Write("out/dest.jpg", "old");
  chmod(folder.File("out/dest.jpg").c_str(), 0444);
  std::filesystem::create_directories(folder.File("out/dir.jpg"));
  struct Case {
    const char* source;
    const char* dest;
    QString reason;
  };
  const Case cases[] = {
      {"none.jpg", "out/new.jpg", "cannot open file"},
      {"out", "out/new.jpg", "not a regular file (a folder)"},
      {"empty.jpg", "out/new.jpg", "the converted picture is empty"},
      {"work.jpg", "out/dest.jpg", "the file is read-only"},
      {"work.jpg", "out/dir.jpg", "not a regular file"},
      {"work.jpg", "work.jpg/x.jpg", "cannot create a temporary file (Not a directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    QString reason;
    EXPECT_FALSE(CopyReplacing(Q(folder.File(c.source)), Q(folder.File(c.dest)), &reason));
    EXPECT_EQ(reason, c.reason);
  }
  // The cases share one folder, so this single listing shows that none of the refused copies
  // created new.jpg or left a temporary file.
  EXPECT_EQ(Entries(folder, "out"), QStringList({"dest.jpg", "dir.jpg"}));
}

// A disk that fills up while the picture is written: the file that was there stays whole, no
// partial or empty file appears, and the reason is the system's.
TEST(SafeCopy, FullDiskLeavesTheEarlierFile) {
  test::TempFolder folder;
  const std::string earlier(21 * 1024, 'e');
  folder.Write("out/dest.jpg", earlier);
  const std::string picture(200 * 1024, 'p');
  QString reason;
  bool written;
  {
    // The 200 KB picture passes the 64 KB limit part of the way through, which gives the system's
    // "File too large". The block ends the limit before the checks run.
    const test::TWriteLimit full(64 * 1024);
    written = WriteReplacing(Q(folder.File("out/dest.jpg")), picture, &reason);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(reason, "write failed (File too large)");
  // Comparing inside EXPECT_TRUE keeps a failure from printing 21 KB of text.
  EXPECT_TRUE(folder.Read("out/dest.jpg") == earlier);
  EXPECT_EQ(Entries(folder, "out"), QStringList({"dest.jpg"}));
}

// The same on a real full file system, where the test may mount one.
TEST(SafeCopy, FullFileSystemLeavesTheEarlierFile) {
  test::TempFolder folder;
  std::filesystem::create_directories(folder.File("small"));
  // Only root tries the mount, and even root can be refused, for example in a container. Either
  // way the test is skipped, not failed.
  if (geteuid() != 0 || mount("tmpfs", folder.File("small").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  // Locals are destroyed in reverse order, so this unmounts before the destructor of the temporary
  // folder runs, also when a check leaves the test early.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{folder.File("small")};
  // Old and new file must fit side by side during a replacement: 21 + 30 = 51 KB fit into 64, 21 +
  // 100 do not.
  const std::string earlier(21 * 1024, 'e');
  folder.Write("small/dest.jpg", earlier);
  QString reason;
  EXPECT_FALSE(
      WriteReplacing(Q(folder.File("small/dest.jpg")), std::string(100 * 1024, 'p'), &reason));
  EXPECT_EQ(reason, "write failed (No space left on device)");
  EXPECT_TRUE(folder.Read("small/dest.jpg") == earlier);
  EXPECT_EQ(Entries(folder, "small"), QStringList({"dest.jpg"}));
  // Where it fits, it is written.
  EXPECT_TRUE(
      WriteReplacing(Q(folder.File("small/dest.jpg")), std::string(30 * 1024, 'p'), &reason));
  // This success also shows that the failed write gave its space back.
  EXPECT_EQ(folder.Read("small/dest.jpg"), std::string(30 * 1024, 'p'));
}

TEST(SafeCopy, CrashedRunsTemporaryFilesGoWhenTheFolderIsUsedAgain) {
  test::TempFolder folder;
  folder.Write("out/.shrinkwell-tmp-aB3dE9aB3dE9", "left by a crash");
  folder.Write("out/notes.txt.swtmp-aB3dE", "not ours");
  folder.Write("out/holiday.swtmp-2024ab", "not ours either");
  // The write itself triggers the clean-up. The leftover goes although it was made a moment ago,
  // while names that merely look similar stay.
  ASSERT_TRUE(WriteReplacing(Q(folder.File("out/new.jpg")), "jpeg"));
  EXPECT_EQ(Entries(folder, "out"),
            QStringList({"holiday.swtmp-2024ab", "new.jpg", "notes.txt.swtmp-aB3dE"}));
}

TEST(SafeCopy, SameFileFollowsLinks) {
  test::TempFolder folder;
  folder.Write("a.jpg", "a");
  // This has the same content as a.jpg, so comparing contents would wrongly call them the same
  // file.
  folder.Write("b.jpg", "a");
  std::filesystem::create_symlink(folder.File("a.jpg"), folder.File("link.jpg"));
  std::filesystem::create_hard_link(folder.File("a.jpg"), folder.File("hard.jpg"));
  struct Case {
    const char* other;
    bool same;
  };
  const Case cases[] = {
      {"a.jpg", true}, {"link.jpg", true}, {"hard.jpg", true}, {"b.jpg", false}, {"none", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(SameFile(Q(folder.File("a.jpg")), Q(folder.File(c.other))), c.same);
    // Asked in both orders, since the link or the missing file may be either argument.
    EXPECT_EQ(SameFile(Q(folder.File(c.other)), Q(folder.File("a.jpg"))), c.same);
  }
}

}  // namespace
}  // namespace sw
