#include "batch/safe_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <functional>

#include "../qstring_printer.h"
#include "../test_folder.h"

namespace sw {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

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
    test::TempFolder folder;
    folder.Write("work.jpg", "new");
    folder.Write("out/dest.jpg", "old");
    c.setUp(folder);
    EXPECT_FALSE(CopyReplacing(Q(folder.File(c.source)), Q(folder.File(c.dest))));
    EXPECT_EQ(folder.Read("out/dest.jpg"), "old");
    EXPECT_EQ(Entries(folder, "out"), c.entriesAfter);
  }
}

TEST(SafeCopy, SameFileFollowsLinks) {
  test::TempFolder folder;
  folder.Write("a.jpg", "a");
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
    EXPECT_EQ(SameFile(Q(folder.File(c.other)), Q(folder.File("a.jpg"))), c.same);
  }
}

}  // namespace
}  // namespace sw
