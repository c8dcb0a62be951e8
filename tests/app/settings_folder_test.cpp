/*
 * Checks which entries of a folder count as settings files, in what order they are listed, and how
 * a path is split and completed. The listing tests create real files, links and a pipe in a
 * temporary folder and compare whole vectors, so a wrong order fails just as a wrong entry does.
 */
#include "run/settings_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../test_folder.h"

namespace sw {
namespace {

using Names = std::vector<std::string>;

TEST(SettingsFolder, ListsReadableIniFilesSortedByName) {
  test::TempFolder folder;
  for (const char* name :
       {"b.ini", "A.INI", "c.Ini", "Shrinkwell.ini", ".hidden.ini", "x.txt", "ini", "x.ini.bak"}) {
    folder.Write(name, "[Main]\n");
  }
  std::filesystem::create_directories(folder.File("dir.ini"));
  // A link counts by what it leads to: this one reaches a regular file and is listed, while the
  // broken one and the one to a folder are not.
  std::filesystem::create_symlink(folder.File("b.ini"), folder.File("link.ini"));
  std::filesystem::create_symlink(folder.File("missing"), folder.File("broken.ini"));
  std::filesystem::create_symlink(folder.File("dir.ini"), folder.File("dirlink.ini"));
  // No process writes to this pipe, so a listing that opened it for reading could hang.
  ASSERT_EQ(mkfifo(folder.File("pipe.ini").c_str(), 0600), 0);
  EXPECT_EQ(ListSettingsFiles(folder.Path()),
            Names({".hidden.ini", "A.INI", "b.ini", "c.Ini", "link.ini", "Shrinkwell.ini"}));
}

TEST(SettingsFolder, NamesEqualButForCaseKeepAFixedOrder) {
  test::TempFolder folder;
  for (const char* name : {"work.ini", "Work.ini", "WORK.INI"}) folder.Write(name, "");
  // Where names differ only in case, byte order decides, and capitals come before small letters.
  EXPECT_EQ(ListSettingsFiles(folder.Path()), Names({"WORK.INI", "Work.ini", "work.ini"}));
}

TEST(SettingsFolder, UnreadableFilesAndFoldersGiveNothing) {
  test::TempFolder folder;
  folder.Write("locked.ini", "");
  chmod(folder.File("locked.ini").c_str(), 0);
  // Root can read the file whatever its mode, so the check would fail for that user.
  if (geteuid() != 0) EXPECT_EQ(ListSettingsFiles(folder.Path()), Names());
  EXPECT_EQ(ListSettingsFiles(folder.File("no-such-folder/")), Names());
  EXPECT_EQ(ListSettingsFiles(folder.File("locked.ini")), Names());
}

TEST(SettingsFolder, PathParts) {
  struct Case {
    std::string path, folder, file, withExtension;
  };
  // Folder and file joined give the path back. The extension is added only to a non-empty file
  // name without a dot.
  const Case cases[] = {
      {"/p/sub/a.ini", "/p/sub/", "a.ini", "/p/sub/a.ini"},
      {"/p/new", "/p/", "new", "/p/new.INI"},
      {"plain", "", "plain", "plain.INI"},
      {"/p.d/name", "/p.d/", "name", "/p.d/name.INI"},  // a dot in the folder is no extension
      {"/p/a.b.c", "/p/", "a.b.c", "/p/a.b.c"},
      {"/p/", "/p/", "", "/p/"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(FileNameOf(c.path), c.file);
    EXPECT_EQ(WithIniExtension(c.path), c.withExtension);
  }
}

}  // namespace
}  // namespace sw
