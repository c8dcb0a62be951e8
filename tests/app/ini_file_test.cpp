#include "base/ini_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "../test_folder.h"
#include "../write_limit.h"
#include "base/error.h"

namespace sw {
namespace {

TEST(IniFile, ValueRules) {
  TIniFile ini("unused");
  ini.SetText(
      "; comment\n"
      "[Main]\r\n"
      "  Resize =  1  \n"
      "Width=-640\n"
      "Hex=$FF\n"
      "Bad=12a\n"
      "Zero=0\n"
      "Name=  two words  \n"
      "Long=" +
      std::string(3000, 'x') +
      "\n"
      "no equals sign here\n"
      "[main]\n"
      "Width=999\n"
      "[Other]\n"
      "Width=5\n");
  struct Case {
    const char* section;
    const char* key;
    std::string text;
    int integer;
    bool boolean;
  };
  const Case cases[] = {
      {"MAIN", "resize", "1", 1, true},
      {"Main", "Width", "-640", -640, true},  // first section of that name counts
      {"Main", "Hex", "$FF", 255, true},
      {"Main", "Bad", "12a", 7, false},  // not a number: defaults 7 and false
      {"Main", "Zero", "0", 0, false},
      {"Main", "Name", "two words", 7, false},
      {"Main", "Long", std::string(2047, 'x'), 7, false},
      {"Main", "Missing", "def", 7, false},
      {"Other", "Width", "5", 5, true},
      {"Nowhere", "Width", "def", 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "." + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.text);
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, 7), c.integer);
    EXPECT_EQ(ini.ReadBool(c.section, c.key, false), c.boolean);
  }
}

TEST(IniFile, MissingFileGivesDefaults) {
  const TIniFile ini("/nonexistent/folder/x.ini");
  EXPECT_EQ(ini.ReadString("Main", "Setting", "Shrinkwell.ini"), "Shrinkwell.ini");
  EXPECT_TRUE(ini.ReadBool("Main", "Exif", true));
}

TEST(IniFile, WritesKeepEverythingElse) {
  test::TempFolder folder;
  folder.Write("a.ini", "; keep me\n[Main]\nA=1\n\n[Frame0]\nColor=-16777216\n");
  TIniFile ini(folder.File("a.ini"));
  ini.WriteString("main", "a", "2");
  ini.WriteInteger("Main", "B", -3);
  ini.WriteBool("New", "Flag", true);
  EXPECT_EQ(folder.Read("a.ini"),
            "; keep me\n[Main]\na=2\nB=-3\n\n[Frame0]\nColor=-16777216\n\n[New]\nFlag=1\n");
  EXPECT_EQ(TIniFile(folder.File("a.ini")).ReadInteger("MAIN", "b", 0), -3);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A value another program changed since this object read the file stays, even when that
// program wrote in place and the file kept its size, inode and time.
TEST(IniFile, WritesKeepWhatAnotherProgramChangedUnseen) {
  test::TempFolder folder;
  const std::string file = folder.File("s.ini");
  folder.Write("s.ini", "[Destination]\nStartCounting=41\nOther=1\n");
  TIniFile ini(file);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  {
    std::FILE* f = std::fopen(file.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    const std::string changed = "[Destination]\nStartCounting=52\nOther=1\n";
    ASSERT_EQ(std::fwrite(changed.data(), 1, changed.size(), f), changed.size());
    std::fclose(f);
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ini.WriteString("Destination", "Other", "2");
  EXPECT_EQ(folder.Read("s.ini"), "[Destination]\nStartCounting=52\nOther=2\n");
}

TEST(IniFile, WriteKeepsCrLf) {
  test::TempFolder folder;
  folder.Write("real.ini", "[Main]\r\nA=1\r\n");
  TIniFile(folder.File("real.ini")).WriteString("Main", "A", "multi\nline");
  EXPECT_EQ(folder.Read("real.ini"), "[Main]\r\nA=multi line\r\n");
}

// Settings are written only into regular files: a link is read through, but never written
// through nor replaced; the refusal names the file and is said once.
TEST(IniFile, NoWriteGoesThroughALink) {
  test::TempFolder folder;
  folder.Write("real.ini", "[Main]\nA=1\n");
  std::filesystem::create_symlink(folder.File("real.ini"), folder.File("link.ini"));
  TIniFile ini(folder.File("link.ini"));
  EXPECT_TRUE(ini.Readable());
  EXPECT_EQ(ini.ReadInteger("Main", "A", 0), 1);
  const std::string said = "The settings file \"" + folder.File("link.ini") +
                           "\" is a symbolic link: settings are written only into regular "
                           "files, so it is left unchanged.";
  try {
    ini.WriteString("Main", "A", "2");
    ADD_FAILURE() << "no error";
  } catch (const ReportedError&) {
    ADD_FAILURE() << "not reported before";
  } catch (const SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), said);
  }
  EXPECT_THROW(TIniFile(folder.File("link.ini")).WriteString("Main", "A", "3"),
               ReportedSettingsWriteError);
  EXPECT_EQ(folder.Read("real.ini"), "[Main]\nA=1\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.ini")));
  // A link that leads nowhere is not made into a file either.
  std::filesystem::create_symlink(folder.File("none.ini"), folder.File("dangling.ini"));
  EXPECT_THROW(TIniFile(folder.File("dangling.ini")).WriteString("Main", "A", "1"),
               SettingsWriteError);
  EXPECT_FALSE(std::filesystem::exists(folder.File("none.ini")));
}

// A file that holds no settings (a picture, binary bytes, text without any "[section]" or
// "key=value" line) is never taken for one: its settings are not used and nothing is written
// into it.
TEST(IniFile, FileThatHoldsNoSettingsIsNeverWritten) {
  test::TempFolder folder;
  const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16);
  folder.Write("photo.jpg", jpeg);
  folder.Write("notes.txt", "shopping list\n- milk\n; bread\n");
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c : {Case{"photo.jpg", "holds binary bytes"},
                        Case{"notes.txt", "holds no \"[section]\" nor \"key=value\" line"}}) {
    SCOPED_TRACE(c.name);
    const std::string before = folder.Read(c.name);
    TIniFile ini(folder.File(c.name));
    EXPECT_FALSE(ini.Readable());
    EXPECT_EQ(ini.UnreadableMessage(), "The settings file \"" + folder.File(c.name) +
                                           "\" is not a settings file (it " + c.why +
                                           "): its settings are not used, and it is left "
                                           "unchanged.");
    EXPECT_THROW(ini.WriteInteger("Destination", "StartCounting", 42), SettingsWriteError);
    EXPECT_TRUE(folder.Read(c.name) == before);
  }
  // Comments, blank lines, sections and keys are settings text, with or without a byte-order
  // mark; keys without a section are a damaged settings file, read and written as one.
  for (const char* text : {"", "\n\n", "; only a comment\n", "\xef\xbb\xbf[Main]\nA=1\n",
                           "; c\n[Main]\n\xe4=\xf6\n", "Resize=1\n"}) {
    folder.Write("ok.ini", text);
    EXPECT_TRUE(TIniFile(folder.File("ok.ini")).Readable()) << text;
  }
}

TEST(IniFile, UnwritableFileRaisesErrorNamingIt) {
  if (geteuid() == 0) {
    // root writes anywhere; a path below a regular file can never be created.
    test::TempFolder folder;
    folder.Write("plain", "x");
    TIniFile ini(folder.File("plain/sub.ini"));
    try {
      ini.WriteString("Main", "A", "1");
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(folder.File("plain/sub.ini")), std::string::npos);
    }
    return;
  }
  test::TempFolder folder;
  chmod(folder.Path().c_str(), 0500);
  TIniFile ini(folder.File("a.ini"));
  EXPECT_THROW(ini.WriteString("Main", "A", "1"), Error);
  chmod(folder.Path().c_str(), 0700);
}

TEST(IniFile, HostileTextNeverBreaksReading) {
  TIniFile ini("unused");
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  ini.SetText(garbage + "\n[\n]\n[[x]]\n=\n==\n[Main\nA=1\n");
  EXPECT_EQ(ini.ReadInteger("Main", "A", 4), 4);  // "[Main" is no section header
  EXPECT_EQ(ini.ReadString("", "", "d"), "d");
}

TEST(IniFile, WrittenTextReadsBackUnchanged) {
  // Stray carriage returns once made every write change the file's line breaks again.
  for (const std::string text :
       {"[Main]\nA=1\r\r", "[Main]\r\r\nA=1\n", "x\r\r\r\ny\r\n", "a\rb\n[S]\r\n", "\r\r\r"}) {
    SCOPED_TRACE(text);
    TIniFile first("unused");
    first.SetText(text);
    TIniFile second("unused");
    second.SetText(first.Text());
    EXPECT_EQ(second.Text(), first.Text());
    EXPECT_EQ(second.ReadInteger("Main", "A", 7), first.ReadInteger("Main", "A", 7));
  }
}

TEST(IniFile, OnlyRegularFilesAreRead) {
  test::TempFolder folder;
  ASSERT_EQ(mkfifo(folder.File("pipe.ini").c_str(), 0600), 0);  // opening must not wait
  std::filesystem::create_directories(folder.File("dir.ini"));
  folder.Write("real.ini", "[Main]\nA=3\n");
  std::filesystem::create_symlink(folder.File("real.ini"), folder.File("link.ini"));
  struct Case {
    const char* name;
    int value;
  };
  for (const Case& c : {Case{"pipe.ini", 9}, Case{"dir.ini", 9}, Case{"link.ini", 3},
                        Case{"/dev/zero", 9}, Case{"/dev/null", 9}}) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name[0] == '/' ? std::string(c.name) : folder.File(c.name);
    EXPECT_EQ(TIniFile(path).ReadInteger("Main", "A", 9), c.value);
  }
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// A settings file that cannot be read whole gives defaults and is never written: writing
// back the defaults would lose every setting that was not read.
TEST(IniFile, FileThatCannotBeReadWholeIsNeverWritten) {
  test::TempFolder folder;
  std::string big = "[Destination]\nDirFixed=1\nDestDir=/photos/out\n";
  big.resize(17 * 1024 * 1024, ';');
  folder.Write("big.ini", big);
  TIniFile ini(folder.File("big.ini"));
  EXPECT_FALSE(ini.Readable());
  EXPECT_EQ(ini.UnreadableMessage(), "The settings file \"" + folder.File("big.ini") +
                                         "\" is larger than 16 MB: its settings are not used, "
                                         "and it is left unchanged.");
  EXPECT_EQ(ini.ReadString("Destination", "DestDir", "none"), "none");
  try {
    ini.WriteString("Destination", "StartCounting", "1");
    FAIL() << "no error";
  } catch (const ReportedError&) {
    FAIL() << "not reported before";
  } catch (const SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), ini.UnreadableMessage());
  }
  // Once the user has been told, later refusals do not say it again.
  EXPECT_FALSE(ini.MarkUnreadableReported());
  EXPECT_THROW(ini.EraseSection("Destination"), ReportedSettingsWriteError);
  EXPECT_TRUE(folder.Read("big.ini") == big);

  // An empty file and a missing one are read whole: they simply hold nothing yet.
  folder.Write("empty.ini", "");
  EXPECT_TRUE(TIniFile(folder.File("empty.ini")).Readable());
  EXPECT_TRUE(TIniFile(folder.File("missing.ini")).Readable());
  EXPECT_FALSE(TIniFile(folder.Path()).Readable());
}

TEST(IniFile, WriteFailureKeepsTheFileAndGivesTheSystemsReason) {
  test::TempFolder folder;
  const std::string earlier = "[Main]\nA=1\n" + std::string(2000, ';') + "\n";
  folder.Write("a.ini", earlier);
  TIniFile ini(folder.File("a.ini"));
  std::string error;
  {
    const test::TWriteLimit full(1024);
    try {
      ini.WriteString("Main", "B", "2");
    } catch (const SettingsWriteError& e) {
      error = e.what();
    }
  }
  EXPECT_EQ(error, "Cannot write the settings file \"" + folder.File("a.ini") +
                       "\": write failed (File too large)");
  EXPECT_TRUE(folder.Read("a.ini") == earlier);
}

// Files written, counted by their temporary files.
struct TWriteCounter {
  TWriteCounter() {
    SetTemporaryCreatedHook([this](const std::string&) { ++writes; });
  }
  ~TWriteCounter() { SetTemporaryCreatedHook({}); }
  int writes = 0;
};

// A save of several keys is one write, under one lock, merged with what another program
// wrote before it; a write that changes nothing writes nothing.
TEST(IniFile, AnUpdateWritesOnce) {
  test::TempFolder folder;
  folder.Write("s.ini", "[Main]\nA=1\n");
  TIniFile ini(folder.File("s.ini"));
  folder.Write("s.ini", "[Main]\nA=1\nOther=7\n");  // another program, after our read
  {
    const TWriteCounter counter;
    TIniUpdate update(ini);
    ini.WriteInteger("Main", "A", 2);
    ini.WriteString("Main", "B", "x");
    {
      TIniUpdate inner(ini);  // joins the outer one
      ini.WriteBool("Frame", "C", true);
      inner.Commit();
    }
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(folder.Read("s.ini"), "[Main]\nA=1\nOther=7\n");
    update.Commit();
    EXPECT_EQ(counter.writes, 1);
  }
  EXPECT_EQ(folder.Read("s.ini"), "[Main]\nA=2\nOther=7\nB=x\n\n[Frame]\nC=1\n");

  // The same values again: nothing to write, in an update or without one.
  {
    const TWriteCounter counter;
    TIniFile again(folder.File("s.ini"));
    TIniUpdate update(again);
    again.WriteInteger("Main", "A", 2);
    update.Commit();
    again.WriteString("Main", "B", "x");
    EXPECT_EQ(counter.writes, 0);
  }

  // An update left without Commit (an error on the way) writes nothing.
  {
    const TWriteCounter counter;
    TIniFile dropped(folder.File("s.ini"));
    {
      TIniUpdate update(dropped);
      dropped.WriteInteger("Main", "A", 3);
    }
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(TIniFile(folder.File("s.ini")).ReadInteger("Main", "A", 0), 2);
  }
}

TEST(IniFile, AnUpdateOfAFileThatCannotBeReadIsRefused) {
  test::TempFolder folder;
  std::filesystem::create_directories(folder.File("dir.ini"));
  TIniFile ini(folder.File("dir.ini"));
  TIniUpdate update(ini);
  ini.WriteInteger("Main", "A", 1);
  EXPECT_THROW(update.Commit(), Error);
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir.ini")));
}

}  // namespace
}  // namespace sw
