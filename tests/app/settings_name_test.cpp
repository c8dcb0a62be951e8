#include "app/settings_name.h"

#include <gtest/gtest.h>

#include "../test_folder.h"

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
    test::TempFolder folder;
    for (const auto& [name, text] : c.files) folder.Write(name, text);
    EXPECT_EQ(ResolveSettingName(folder.Path(), c.params), c.expected);
  }
}

TEST(SettingsName, CopySettingsFile) {
  test::TempFolder folder;
  folder.Write("sub/cur.ini", "[Main]\nA=1\n");
  folder.Write("sub/old.ini", "old");
  CopySettingsFile(folder.File("sub/cur.ini"), "/elsewhere/old.ini");  // folder part ignored
  EXPECT_EQ(folder.Read("sub/old.ini"), "[Main]\nA=1\n");
  CopySettingsFile(folder.File("sub/missing.ini"), "new.ini");  // silent
  EXPECT_FALSE(FileExists(folder.File("sub/new.ini")));
}

}  // namespace
}  // namespace sw
