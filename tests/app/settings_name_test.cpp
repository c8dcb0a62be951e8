/*
 * Checks which settings file is put in force at the start, which notes the user gets about it, and
 * which files may be written. ResolveSettingName weighs the /Ini parameter against the choice
 * stored in Shrinkwell.ini, and InsideSettingsFolder answers whether a name may be used as a
 * settings file there. The tests lay out real files and links in temporary folders, and they read
 * the files outside afterwards to show that no write reached them.
 */
#include "run/settings_name.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../test_folder.h"
#include "base/error.h"
#include "base/ini_file.h"

namespace sw {
namespace {

TEST(SettingsName, Resolution) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> params;
    std::string expected;
  };
  const std::string masterWork = "[Main]\nSetting=work.ini\n";
  // A non-empty /Ini decides alone: if its file is missing, the result is Shrinkwell.ini even
  // where the stored choice exists. Only without /Ini, or with an empty one, does the stored
  // choice count, and it too must name an existing file.
  const Case cases[] = {
      {"first start", {}, {}, "Shrinkwell.ini"},
      {"master names work.ini", {{"Shrinkwell.ini", masterWork}, {"work.ini", ""}}, {}, "work.ini"},
      {"master names a missing file", {{"Shrinkwell.ini", "[Main]\nSetting=gone.ini\n"}}, {},
       "Shrinkwell.ini"},
      {"/Ini names an existing file", {{"sub/a.ini", ""}}, {"/ini=sub/a.ini"}, "sub/a.ini"},
      {"/Ini empty keeps the master's choice",
       {{"Shrinkwell.ini", masterWork}, {"work.ini", ""}}, {"/Ini="}, "work.ini"},
      {"/Ini missing gives the built-in name, not the master's",
       {{"Shrinkwell.ini", masterWork}, {"work.ini", ""}}, {"/Ini=none.ini"}, "Shrinkwell.ini"},
      {"first /Ini counts", {{"a.ini", ""}, {"b.ini", ""}}, {"/Ini=a.ini", "/INI=b.ini"}, "a.ini"},
      {"absolute path never exists below the folder", {{"a.ini", ""}}, {"/Ini=/etc/passwd"},
       "Shrinkwell.ini"},
      {"folder is no settings file", {{"dir/x", ""}}, {"/Ini=dir"}, "Shrinkwell.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so files of an earlier case cannot make a missing name exist.
    test::TempFolder folder;
    for (const auto& [name, text] : c.files) folder.Write(name, text);
    EXPECT_EQ(ResolveSettingName(folder.Path(), c.params), c.expected);
  }
}

// Settings are written where the file in force lies: one outside the settings folder, by a
// path or through a link, is not taken, and the user is told; so is a mistyped /Ini.
TEST(SettingsName, StaysInsideTheSettingsFolder) {
  namespace fs = std::filesystem;
  // The settings folder lies one level down, beside "x", so "../x/target.ini" names a real file
  // outside it.
  test::TempFolder outer;
  outer.Write("x/target.ini", "[Main]\n");
  outer.Write("settings/inside.ini", "");
  outer.Write("settings/sub/deeper.ini", "");
  // Four kinds of link: to a file outside, to a folder outside, to a file inside, and to nothing.
  fs::create_symlink(outer.File("x/target.ini"), outer.File("settings/link.ini"));
  fs::create_symlink(outer.File("x"), outer.File("settings/linkfolder"));
  fs::create_symlink(outer.File("settings/inside.ini"), outer.File("settings/own.ini"));
  fs::create_symlink(outer.File("x/none.ini"), outer.File("settings/dangling.ini"));
  // The slash at the end is needed, since file names are appended directly, and the notes quote
  // the folder with it.
  const std::string folder = outer.File("settings/");
  // Both texts start with the quote that closes the file name, as each case puts its own name in
  // front. This one is for a path that ends up outside, also by way of a linked folder; the next
  // is for a name that is itself a link, wherever it leads.
  const std::string outside = "\" lies outside the settings folder \"" + folder +
                              "\"; Shrinkwell.ini is used instead.";
  const std::string link = "\" is a symbolic link: settings are written only into regular "
                           "files inside the settings folder \"" + folder +
                           "\"; Shrinkwell.ini is used instead.";
  struct Case {
    const char* name;
    std::string master;  // the "Setting" stored in Shrinkwell.ini; "" for no master file
    std::vector<std::string> params;
    std::string expected;
    // Empty when the user must not be told anything.
    std::string note;
  };
  // A mistyped /Ini is reported because the user asked for that file just now, while a stored
  // choice deleted since falls back without a note.
  const Case cases[] = {
      {"/Ini inside", "", {"/Ini=inside.ini"}, "inside.ini", ""},
      {"/Ini in a sub-folder", "", {"/Ini=sub/deeper.ini"}, "sub/deeper.ini", ""},
      {"/Ini by a link to a file inside", "", {"/Ini=own.ini"}, "Shrinkwell.ini",
       "The settings file \"own.ini" + link},
      {"/Ini leading out", "", {"/Ini=../x/target.ini"}, "Shrinkwell.ini",
       "The settings file \"../x/target.ini" + outside},
      {"/Ini by a link to a file outside", "", {"/Ini=link.ini"}, "Shrinkwell.ini",
       "The settings file \"link.ini" + link},
      {"/Ini through a linked folder", "", {"/Ini=linkfolder/target.ini"}, "Shrinkwell.ini",
       "The settings file \"linkfolder/target.ini" + outside},
      {"/Ini mistyped", "", {"/Ini=insdie.ini"}, "Shrinkwell.ini",
       "The settings file \"insdie.ini\" given by /Ini does not exist in the settings folder \"" +
           folder + "\"; Shrinkwell.ini is used instead."},
      {"stored choice leading out", "../x/target.ini", {}, "Shrinkwell.ini",
       "The settings file \"../x/target.ini" + outside},
      {"stored link to a file outside", "link.ini", {}, "Shrinkwell.ini",
       "The settings file \"link.ini" + link},
      {"stored link to a file inside", "own.ini", {}, "Shrinkwell.ini",
       "The settings file \"own.ini" + link},
      {"stored choice inside", "inside.ini", {}, "inside.ini", ""},
      {"stored choice deleted since", "gone.ini", {}, "Shrinkwell.ini", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the master file of the case before; a case without a stored choice must not find one.
    // Removing a file that is not there is no error.
    fs::remove(folder + "Shrinkwell.ini");
    if (!c.master.empty()) outer.Write("settings/Shrinkwell.ini", "[Main]\nSetting=" + c.master + "\n");
    std::vector<std::string> notes;
    EXPECT_EQ(ResolveSettingName(folder, c.params, &notes), c.expected);
    // Compares the whole list, so a second note, or the same one given twice, fails too.
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
  }
  // The target does not exist, but a write through the link would create it outside, so the link
  // is refused.
  EXPECT_FALSE(InsideSettingsFolder(folder, "dangling.ini"));
  EXPECT_FALSE(InsideSettingsFolder(folder, "own.ini"));  // a link, though to a file inside
  // The file need not exist yet: a name for a new file is accepted when its folder is inside.
  EXPECT_TRUE(InsideSettingsFolder(folder, "new.ini"));
  EXPECT_FALSE(InsideSettingsFolder(folder, "linkfolder/new.ini"));
  // An absolute path is refused even though it leads to a file inside; names are relative to the
  // folder.
  EXPECT_FALSE(InsideSettingsFolder(folder, outer.File("settings/inside.ini")));

  // "Save as" onto a link that leads out writes nothing there.
  CopySettingsFile(folder + "inside.ini", "link.ini");
  // inside.ini is empty, so a copy that followed the link would have emptied this file.
  EXPECT_EQ(outer.Read("x/target.ini"), "[Main]\n");
}

// The master file itself a link: it is read, but the user is told at the start that nothing
// is written into it (not that another file is used), and the writes refused later say it no
// more; the file the link leads to stays as it was.
TEST(SettingsName, MasterFileThatIsALinkIsNeverWritten) {
  namespace fs = std::filesystem;
  // The stored choice of another file, and none (the master itself in force).
  for (const auto& [stored, inForce] : std::vector<std::pair<std::string, std::string>>{
           {"Setting=work.ini\n", "work.ini"}, {"", "Shrinkwell.ini"}}) {
    SCOPED_TRACE(inForce);
    test::TempFolder outer;
    outer.Write("x/master.ini", "[Main]\n" + stored);
    outer.Write("settings/work.ini", "[Main]\n");
    fs::create_symlink(outer.File("x/master.ini"), outer.File("settings/Shrinkwell.ini"));
    const std::string folder = outer.File("settings/");
    std::vector<std::string> notes;
    // The link is still followed for reading, or the stored work.ini would not be found.
    EXPECT_EQ(ResolveSettingName(folder, {}, &notes), inForce);
    // One note, and the same one, whether or not the master is the file in force, since later
    // writes of the choice would go to it in both cases.
    EXPECT_EQ(notes, std::vector<std::string>{"The settings file \"" + folder +
                                              "Shrinkwell.ini\" is a symbolic link: settings are "
                                              "written only into regular files, so it is left "
                                              "unchanged."});
    // The type matters: a general write error would not satisfy this check.
    EXPECT_THROW(TIniFile(folder + "Shrinkwell.ini").WriteString("Main", "Setting", "other.ini"),
                 ReportedSettingsWriteError);
    EXPECT_EQ(outer.Read("x/master.ini"), "[Main]\n" + stored);
    // Needed beside the check of the content: a write that put a new file in place of the link
    // would leave the target unchanged but lose the link.
    EXPECT_TRUE(fs::is_symlink(outer.File("settings/Shrinkwell.ini")));
  }
}

// The copy goes into the folder of the source file, here "sub", and replaces a file already there.
TEST(SettingsName, CopySettingsFile) {
  test::TempFolder folder;
  folder.Write("sub/cur.ini", "[Main]\nA=1\n");
  folder.Write("sub/old.ini", "old");
  CopySettingsFile(folder.File("sub/cur.ini"), "/elsewhere/old.ini");  // folder part ignored
  EXPECT_EQ(folder.Read("sub/old.ini"), "[Main]\nA=1\n");
  CopySettingsFile(folder.File("sub/missing.ini"), "new.ini");  // silent
  // A missing source must not leave an empty file behind under the new name.
  EXPECT_FALSE(FileExists(folder.File("sub/new.ini")));
}

}  // namespace
}  // namespace sw
