/*
 * Checks where settings are kept: how the user's folder follows from the environment, when it is
 * preferred to the program folder, and how it is first filled from there. The choice takes the
 * writable state as an argument, so no read-only installation is needed to test it. The copying
 * tests work on real files in a temporary folder.
 */
#include "run/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "../test_folder.h"

namespace sw {
namespace {

// Sets an environment variable for the life of the object (unset when value is nullopt).
class TEnvironment {
 public:
  // Keeps only the pointer to the name, so the name must outlive the object. The old value is
  // copied before setenv, which may invalidate what getenv returned.
  TEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~TEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set before, so that the destructor removes it instead of
  // leaving an empty value.
  std::optional<std::string> old_;
};

TEST(SettingsLocation, UserFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    std::optional<std::string> config, home;
    std::string expected;
  };
  // An empty or relative XDG_CONFIG_HOME counts like an unset one, and the result has single
  // slashes whether or not the input ended in one.
  const Case cases[] = {
      {"/cfg", "/home/ann", "/cfg/shrinkwell/"},
      {"/cfg/", "/home/ann", "/cfg/shrinkwell/"},
      {std::nullopt, "/home/ann", "/home/ann/.config/shrinkwell/"},
      {"", "/home/ann/", "/home/ann/.config/shrinkwell/"},
      {"relative/cfg", "/home/ann", "/home/ann/.config/shrinkwell/"},  // ignored as the rules say
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Both objects need names: a temporary would restore the variable before the expectation runs.
    const TEnvironment config("XDG_CONFIG_HOME", c.config);
    const TEnvironment home("HOME", c.home);
    EXPECT_EQ(UserSettingsFolder(), c.expected);
  }
}

TEST(SettingsLocation, WritableProgramFolderKeepsItsSettings) {
  EXPECT_EQ(ChooseSettingsFolder("/opt/sw/", true, "/home/ann/.config/shrinkwell/"), "/opt/sw/");
  EXPECT_EQ(ChooseSettingsFolder("/usr/lib/shrinkwell/", false, "/home/ann/.config/shrinkwell/"),
            "/home/ann/.config/shrinkwell/");
  // With no user folder known, the program folder is used even though it cannot be written.
  EXPECT_EQ(ChooseSettingsFolder("/usr/lib/shrinkwell/", false, ""), "/usr/lib/shrinkwell/");
}

TEST(SettingsLocation, SeedsOnlyOnceAndOnlySettingsFiles) {
  test::TempFolder folder;
  folder.Write("program/Shrinkwell.ini", "[Main]\nResize=1\n");
  folder.Write("program/web.INI", "[Main]\nResize=0\n");
  folder.Write("program/notes.txt", "x");
  folder.Write("program/Language/german.lng", "x");
  const std::string user = folder.File("home/.config/shrinkwell/");

  // The parent folders of the target do not exist yet either and have to be created.
  ASSERT_TRUE(SeedSettingsFolder(folder.File("program/"), user));
  EXPECT_EQ(folder.Read("home/.config/shrinkwell/Shrinkwell.ini"), "[Main]\nResize=1\n");
  EXPECT_TRUE(std::filesystem::exists(user + "web.INI"));
  EXPECT_FALSE(std::filesystem::exists(user + "notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(user + "Language"));

  // The user's own changes and deletions stay: the folder exists, so nothing is copied again.
  folder.Write("home/.config/shrinkwell/Shrinkwell.ini", "[Main]\nResize=0\n");
  std::filesystem::remove(user + "web.INI");
  folder.Write("program/new.ini", "");
  // A folder already in place counts as success, though nothing is copied.
  ASSERT_TRUE(SeedSettingsFolder(folder.File("program/"), user));
  EXPECT_EQ(folder.Read("home/.config/shrinkwell/Shrinkwell.ini"), "[Main]\nResize=0\n");
  EXPECT_FALSE(std::filesystem::exists(user + "web.INI"));
  EXPECT_FALSE(std::filesystem::exists(user + "new.ini"));
}

TEST(SettingsLocation, SeededCopiesAreWritableByTheUser) {
  test::TempFolder folder;
  folder.Write("program/Shrinkwell.ini", "[Main]\n");
  // A plain copy would take over the read-only mode and leave the user with settings that cannot
  // be changed.
  std::filesystem::permissions(folder.File("program/Shrinkwell.ini"), std::filesystem::perms::owner_read);
  ASSERT_TRUE(SeedSettingsFolder(folder.File("program/"), folder.File("user/")));
  const auto perms = std::filesystem::status(folder.File("user/Shrinkwell.ini")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

TEST(SettingsLocation, SeedFailsWhereNoFolderCanBeMade) {
  test::TempFolder folder;
  folder.Write("file", "x");
  // "file" is a regular file, so no folder can be made below it, not even by root.
  EXPECT_FALSE(SeedSettingsFolder(folder.Path(), folder.File("file/shrinkwell/")));
}

}  // namespace
}  // namespace sw
