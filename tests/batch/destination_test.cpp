/*
 * Checks where a converted picture goes and what it is called. DestinationPath joins a folder, an
 * optional sub-folder, a name built from prefix and suffix or from a counter pattern, and the
 * extension of the output format; it advances the caller's counter when numbering and throws Error
 * for names it refuses. PrepareDestinationFolder then makes the folder on disk and checks where it
 * really lies. The remaining tests take DestinationOptions through an ini file and back, and cover
 * numbered names, copied file dates and the making of parent folders.
 */
#include "batch/destination.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <filesystem>
#include <climits>
#include <ctime>

#include "../qstring_printer.h"
#include "../test_folder.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "base/error.h"

namespace sw {
namespace {

// Gives options that number their files. Both flags are set because prefix naming is on by
// default; the folder stays the source's own.
DestinationOptions Counter(const QString& pattern) {
  DestinationOptions o;
  o.namePrefix = false;
  o.nameCounter = true;
  o.numberName = pattern;
  return o;
}

TEST(Destination, Names) {
  DestinationOptions fixedWeb;
  fixedWeb.dirSource = false;
  fixedWeb.dirFixed = true;
  fixedWeb.destDir = "/out";
  fixedWeb.prefix = "";
  fixedWeb.suffix = "_web";
  // Only the prefix differs from the defaults, so the sub-folder is made below the source's
  // folder.
  DestinationOptions subFolder;
  subFolder.prefix = "web/";
  struct Case {
    const char* name;
    DestinationOptions options;
    QString source;
    int counter;
    QString expected;
  };
  // The number of "#" sets the digits, and the whole number goes where the first "#" stands:
  // "A#B#C" with 3 has two, giving "A03BC". A longer number keeps its last digits, so "x##" with
  // 123 gives "x23". "photo.v#" first becomes "photo.v4", whose ".v4" is then taken for an
  // extension and replaced by ".jpg".
  const Case cases[] = {
      {"defaults", {}, "/pics/IMG_1.JPG", 0, "/pics/comp_IMG_1.jpg"},
      {"fixed folder with suffix", fixedWeb, "/in/photo.png", 0, "/out/photo_web.jpg"},
      {"prefix holding a sub-folder", subFolder, "/pics/a.bmp", 0, "/pics/web/a.jpg"},
      {"no extension", {}, "/pics/name", 0, "/pics/comp_name.jpg"},
      {"dot in folder only", {}, "/pic.s/name", 0, "/pic.s/comp_name.jpg"},
      {"Compressed_####", Counter("Compressed_####"), "/p/a.jpg", 7, "/p/Compressed_0007.jpg"},
      {"###", Counter("###"), "/p/a.jpg", 1, "/p/001.jpg"},
      {"A#B#C", Counter("A#B#C"), "/p/a.jpg", 3, "/p/A03BC.jpg"},
      {"x##", Counter("x##"), "/p/a.jpg", 123, "/p/x23.jpg"},
      {"photo.v#", Counter("photo.v#"), "/p/a.jpg", 4, "/p/photo.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // DestinationPath changes the counter it is given, so each case works on a copy; the counter
    // may move only when numbered names are chosen.
    int counter = c.counter;
    EXPECT_EQ(DestinationPath(c.options, c.source, counter), c.expected);
    EXPECT_EQ(counter, c.counter + (c.options.nameCounter ? 1 : 0));
  }
}

// The output format gives the extension, in every naming mode; the source's extension goes.
TEST(Destination, NamesTakeTheExtensionOfTheFormat) {
  struct Case {
    OutputFormat format;
    DestinationOptions options;
    QString source;
    QString expected;
  };
  // With the counter at 5, "n##" gives "n05", and "photo.v#" loses its ".v5" to the new extension
  // just as it does for JPEG.
  const Case cases[] = {
      {OutputFormat::Jpeg, {}, "/p/IMG_1.JPG", "/p/comp_IMG_1.jpg"},
      {OutputFormat::Webp, {}, "/p/IMG_1.JPG", "/p/comp_IMG_1.webp"},
      {OutputFormat::Avif, {}, "/p/IMG_1.JPG", "/p/comp_IMG_1.avif"},
      {OutputFormat::Webp, {}, "/p/a.webp", "/p/comp_a.webp"},
      {OutputFormat::Avif, Counter("n##"), "/p/a.png", "/p/n05.avif"},
      {OutputFormat::Webp, Counter("photo.v#"), "/p/a.png", "/p/photo.webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    int counter = 5;
    // The empty QString is the sub-folder, which has to be passed to reach the format argument
    // after it.
    EXPECT_EQ(DestinationPath(c.options, c.source, counter, QString(), c.format), c.expected);
  }
}

// Names may hold sub-folders but never leave the destination; without a folder nothing is
// written (it would land at the root of the file system).
TEST(Destination, NamesThatLeaveTheDestinationAreRefused) {
  DestinationOptions fixed;
  fixed.dirSource = false;
  fixed.dirFixed = true;
  fixed.destDir = "/out";
  DestinationOptions upPrefix = fixed;
  upPrefix.prefix = "../";
  // The source's folder is the destination here: "comp_a/.." comes back to it and the second ".."
  // leaves it. The check must therefore judge the finished name, not the prefix or suffix alone.
  DestinationOptions upSuffix;
  upSuffix.suffix = "/../../x";
  DestinationOptions absolutePrefix = fixed;
  absolutePrefix.prefix = "/etc/";
  DestinationOptions emptyFixed = fixed;
  emptyFixed.destDir = "";
  DestinationOptions blankFixed = fixed;
  blankFixed.destDir = "  ";
  // dirSource is on by default, so turning it off leaves no folder chosen at all.
  DestinationOptions neither;
  neither.dirSource = false;
  struct Case {
    const char* name;
    DestinationOptions options;
    const char* source;
    std::string error;
  };
  // Three refusals are told apart: a relative name that climbs out, a name that starts at the
  // root, and a missing folder. The first two messages quote the source and the finished name,
  // with number and extension already in place.
  const Case cases[] = {
      {"counter climbing up", Counter("####/../../../victim"), "/p/a.jpg",
       "\"/p/a.jpg\": the output name \"0000/../../../victim.jpg\" leads out of the destination "
       "folder"},
      {"prefix climbing up", upPrefix, "/p/a.jpg",
       "\"/p/a.jpg\": the output name \"../a.jpg\" leads out of the destination folder"},
      {"suffix climbing up", upSuffix, "/p/a.png",
       "\"/p/a.png\": the output name \"comp_a/../../x.jpg\" leads out of the destination "
       "folder"},
      {"absolute prefix", absolutePrefix, "/p/a.jpg",
       "\"/p/a.jpg\": the output name \"/etc/a.jpg\" is an absolute path"},
      {"absolute pattern", Counter("/tmp/n#"), "/p/a.jpg",
       "\"/p/a.jpg\": the output name \"/tmp/n0.jpg\" is an absolute path"},
      {"empty fixed folder", emptyFixed, "/p/a.jpg", "no destination folder"},
      {"blank fixed folder", blankFixed, "/p/a.jpg", "no destination folder"},
      {"neither folder button", neither, "/p/a.jpg", "no destination folder"},
      {"relative source without folder", {}, "a.tif", "no destination folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int counter = 0;
    try {
      DestinationPath(c.options, c.source, counter);
      // Reached only if nothing was thrown. It records a failure without throwing, so the catch
      // below is not entered and the other cases still run.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // Dots that do not climb stay allowed.
  DestinationOptions dots;
  // Only a path part that is exactly ".." climbs. Here the parts are "..web" and ".a..b.jpg", so a
  // plain search for two dots would refuse a valid name.
  dots.prefix = "..web/.";
  int counter = 0;
  EXPECT_EQ(DestinationPath(dots, "/p/a..b.png", counter), "/p/..web/.a..b.jpg");
}

// A counter pattern needs a "#": one without would give every file one name (".", a hidden
// ".jpg"). Such options give no destination at all, said before any file is named; the
// counter does not move.
TEST(Destination, CounterPatternWithoutHashGivesNoDestination) {
  for (const QString pattern : {".", "same", ""}) {
    SCOPED_TRACE(pattern.toStdString());
    int counter = 5;
    const std::string said =
        "the counter pattern \"" + pattern.toStdString() + "\" holds no \"#\"";
    try {
      DestinationPath(Counter(pattern), "/p/a.jpg", counter);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // Only this part of the message is required; text around it may change.
      EXPECT_NE(std::string(e.what()).find(said), std::string::npos) << e.what();
    }
    // The pattern has to be checked before the counter is advanced, or a refused name would use up
    // a number.
    EXPECT_EQ(counter, 5);
    // Asking for the folder alone must fail too, although the folder does not depend on the
    // pattern; this lets a caller find the bad options before naming a file.
    EXPECT_THROW(DestinationFolder(Counter(pattern), "/p/a.jpg"), Error);
  }
  // The pattern counts only when numbered names are chosen.
  DestinationOptions prefix = Counter("same");
  prefix.nameCounter = false;
  prefix.namePrefix = true;
  int counter = 0;
  EXPECT_EQ(DestinationPath(prefix, "/p/a.jpg", counter), "/p/comp_a.jpg");
}

// The real folder, links resolved, must lie inside the destination.
TEST(Destination, PreparedFolderStaysInsideTheDestination) {
  test::TempFolder folder;
  std::filesystem::create_directories(folder.File("dest"));
  std::filesystem::create_directories(folder.File("elsewhere"));
  std::filesystem::create_directory_symlink(folder.File("elsewhere"), folder.File("dest/link"));
  // The target dest/in does not exist yet, which a symbolic link allows; it is made further down,
  // before the link is used.
  std::filesystem::create_directory_symlink(folder.File("dest/in"), folder.File("dest/inlink"));
  const QString dest = QString::fromStdString(folder.File("dest/"));
  EXPECT_NO_THROW(PrepareDestinationFolder(dest, dest + "a.jpg"));
  EXPECT_NO_THROW(PrepareDestinationFolder(dest, dest + "web/small/a.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dest/web/small")));
  std::filesystem::create_directories(folder.File("dest/in"));
  // A link as such is no reason to refuse: this one resolves to dest/in, which is still inside
  // dest.
  EXPECT_NO_THROW(PrepareDestinationFolder(dest, dest + "inlink/a.jpg"));
  try {
    // Read as text the path lies inside dest, but link resolves to elsewhere. The sub part does
    // not exist yet, so the check has to resolve the existing part of the path before any folder
    // is made.
    PrepareDestinationFolder(dest, dest + "link/sub/a.jpg");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "\"" + folder.File("dest/link/sub/a.jpg") +
                                         "\": leads out of the destination folder \"" +
                                         folder.File("dest/") + "\"");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere/sub")));  // nothing made there
  // A regular file where a folder of the name is to be made is in the way; nothing leads out.
  folder.Write("dest/2024", "a file");
  try {
    PrepareDestinationFolder(dest, dest + "2024/June/a.jpg");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "\"" + folder.File("dest/2024/June/a.jpg") + "\": the file \"" +
                  folder.File("dest/2024") + "\" is in the way of the folder \"" +
                  folder.File("dest/2024/June/") + "\"");
  }
  EXPECT_EQ(folder.Read("dest/2024"), "a file");
  // A fresh fixed folder is made, with its parents.
  const QString fresh = QString::fromStdString(folder.File("new/out"));
  EXPECT_NO_THROW(PrepareDestinationFolder(fresh, fresh + "/a.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("new/out")));
}

// Path values are read whole: a cut folder would be another folder.
TEST(Destination, LongPathValuesAreReadWhole) {
  const std::string longFolder = "/data/" + std::string(3000, 'd') + "/out";
  TIniFile ini("unused");
  // SetText supplies the content directly, so the test needs no ini file on disk. The folder value
  // is 3010 characters long, 6 + 3000 + 4, and the prefix 2100, well past what a small fixed
  // buffer would hold.
  ini.SetText("[Destination]\nDirFixed=1\nDestDir=" + longFolder + "\nPrefix=" +
              std::string(2100, 'p') + "\n");
  DestinationOptions o;
  o.Load(ini);
  EXPECT_EQ(o.destDir.toStdString(), longFolder);
  EXPECT_EQ(o.prefix.size(), 2100);
}

TEST(Destination, CounterRunsOn) {
  const auto options = Counter("Compressed_####");
  int counter = 7;
  QStringList names;
  // One counter goes through all three calls: each uses the current value and leaves the next, so
  // a start of 7 gives 7, 8 and 9 and ends at 10.
  for (int i = 0; i < 3; ++i) names << DestinationPath(options, "/p/x.png", counter);
  EXPECT_EQ(names, QStringList({"/p/Compressed_0007.jpg", "/p/Compressed_0008.jpg",
                                "/p/Compressed_0009.jpg"}));
  EXPECT_EQ(counter, 10);
}

// INT_MAX is 2147483647, whose last four digits make "n3647". The step after it must wrap to
// INT_MIN; a plain ++ on a signed int would overflow, which is undefined in C++.
TEST(Destination, CounterWrapsAtItsLargestValue) {
  int counter = INT_MAX;
  EXPECT_EQ(DestinationPath(Counter("n####"), "/p/a.jpg", counter), "/p/n3647.jpg");
  EXPECT_EQ(counter, INT_MIN);
}

TEST(Destination, KeepFoldersPlacesPicturesInTheirSubFolder) {
  DestinationOptions fixed;
  fixed.dirSource = false;
  fixed.dirFixed = true;
  fixed.destDir = "/out";
  fixed.keepFolders = true;
  // The pattern is left at its default, which gives "Compressed_0003" for a counter of 3.
  DestinationOptions counted = fixed;
  counted.namePrefix = false;
  counted.nameCounter = true;
  DestinationOptions off = fixed;
  off.keepFolders = false;
  DestinationOptions beside;  // the source's own folder is already its sub-folder
  beside.keepFolders = true;
  struct Case {
    const char* name;
    DestinationOptions options;
    QString subFolder;
    QString expected;
  };
  // The sub-folder goes between the fixed folder and the name. With the source's folder as
  // destination it is not added again, as the result would be /in/2024/June/2024/June/. A
  // sub-folder that climbs or starts at the root is dropped without an error, whereas a prefix
  // that does so is refused.
  const Case cases[] = {
      {"two levels", fixed, "2024/June/", "/out/2024/June/comp_a.jpg"},
      {"top of the added folder", fixed, "", "/out/comp_a.jpg"},
      {"counter names", counted, "2024/", "/out/2024/Compressed_0003.jpg"},
      {"option off", off, "2024/June/", "/out/comp_a.jpg"},
      {"source folder", beside, "2024/June/", "/in/2024/June/comp_a.jpg"},
      {"climbing out is not followed", fixed, "../etc/", "/out/comp_a.jpg"},
      {"nor a path from the root", fixed, "/etc/", "/out/comp_a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int counter = 3;
    EXPECT_EQ(DestinationPath(c.options, "/in/2024/June/a.png", counter, c.subFolder), c.expected);
  }
}

TEST(Destination, KeepFoldersIsStoredOnlyOnceUsed) {
  test::TempFolder folder;
  TIniFile ini(folder.File("s.ini"));
  DestinationOptions o;
  o.Save(ini);
  EXPECT_FALSE(ini.ValueExists("Destination", "KeepFolders"));  // older files stay as they were
  // The same ini object is used for all three saves, so each one meets the keys left by the one
  // before.
  o.keepFolders = true;
  o.Save(ini);
  EXPECT_EQ(ini.ReadString("Destination", "KeepFolders", ""), "1");
  DestinationOptions back;
  back.Load(ini);
  EXPECT_TRUE(back.keepFolders);
  // Turning the option off must now write 0: leaving the key out, as the first save did, would
  // keep the old 1 and switch the option on again at the next load.
  o.keepFolders = false;
  o.Save(ini);
  EXPECT_EQ(ini.ReadString("Destination", "KeepFolders", ""), "0");
  // This object still holds true from the load before, so the stored 0 has to overwrite it.
  back.Load(ini);
  EXPECT_FALSE(back.keepFolders);
}

TEST(Destination, IfExistsIsReadAsStoredAndWrittenOnlyOnceChosen) {
  struct Case {
    const char* text;  // the [Destination] section's IfExists line
    ExistsPolicy read;
  };
  // The values are matched with their case, so "Number" is unknown and reads as Ask, the choice
  // that replaces nothing unasked.
  const Case cases[] = {
      {"", ExistsPolicy::Ask},  // files from before the key: asked, as they were
      {"IfExists=ask\n", ExistsPolicy::Ask},
      {"IfExists=skip\n", ExistsPolicy::Skip},
      {"IfExists=replace\n", ExistsPolicy::Replace},
      {"IfExists=number\n", ExistsPolicy::Number},
      {"IfExists=Number\n", ExistsPolicy::Ask},  // unknown values read as the default
      {"IfExists=overwrite\n", ExistsPolicy::Ask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIniFile ini("unused");
    ini.SetText(std::string("[Destination]\n") + c.text);
    DestinationOptions o;
    o.Load(ini);
    EXPECT_EQ(o.ifExists, c.read);
  }
  test::TempFolder folder;
  TIniFile ini(folder.File("s.ini"));
  DestinationOptions o;
  o.Save(ini);
  EXPECT_FALSE(ini.ValueExists("Destination", "IfExists"));
  // Ask comes last on purpose. By then the key exists and has to be written to replace "skip"; as
  // the first value it would leave no key, as the save above shows.
  for (const ExistsPolicy p :
       {ExistsPolicy::Number, ExistsPolicy::Replace, ExistsPolicy::Skip, ExistsPolicy::Ask}) {
    SCOPED_TRACE(ExistsPolicyName(p));
    o.ifExists = p;
    o.Save(ini);
    EXPECT_EQ(ini.ReadString("Destination", "IfExists", ""), ExistsPolicyName(p));
    DestinationOptions back;
    // A second TIniFile on the same path reads what Save put on disk, not what the first object
    // holds in memory.
    back.Load(TIniFile(folder.File("s.ini")));
    EXPECT_EQ(back.ifExists, p);
    EXPECT_EQ(ExistsPolicyFromText(ExistsPolicyName(p)), p);
  }
}

TEST(Destination, NumberedPathsGoBeforeTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/comp_a.jpg", "/out/comp_a (2).jpg"},
      {"/out/comp_a.b.webp", "/out/comp_a.b (2).webp"},
      {"/out/name", "/out/name (2)"},
      {"/out.d/name", "/out.d/name (2)"},    // a dot in a folder is no extension
      {"/out/.hidden", "/out/.hidden (2)"},  // nor one that starts the name
      {"rel.jpg", "rel (2).jpg"},
  };
  for (const auto& [path, numbered] : cases) {
    EXPECT_EQ(NumberedPath(path, 2), numbered) << path;
  }
  EXPECT_EQ(NumberedPath("/out/a.jpg", 13), "/out/a (13).jpg");
}

TEST(Destination, SettingsRoundTrip) {
  test::TempFolder folder;
  TIniFile ini(folder.File("s.ini"));
  // Loading from an ini without any keys must keep the defaults, such as the prefix "comp_".
  DestinationOptions fresh;
  fresh.Load(ini);
  EXPECT_EQ(fresh.prefix, "comp_");
  DestinationOptions o = Counter("N_##");
  o.suffix = " small";
  o.prefix = "pre ";
  o.startCounting = 44;
  o.Save(ini);
  // A blank in the suffix is stored as #SP, so that a leading one survives reading. The prefix
  // gets no such treatment, as the lost blank below shows.
  EXPECT_EQ(ini.ReadString("Destination", "Suffix", ""), "#SPsmall");
  DestinationOptions back;
  back.Load(TIniFile(folder.File("s.ini")));
  EXPECT_EQ(back.suffix, " small");
  EXPECT_EQ(back.prefix, "pre");  // a trailing blank of the prefix is lost
  EXPECT_TRUE(back.nameCounter);
  EXPECT_FALSE(back.namePrefix);
  EXPECT_EQ(back.numberName, "N_##");
  EXPECT_EQ(back.startCounting, 44);
}

// The texts that are parts of names are stored as the names' bytes: a byte that is not UTF-8
// comes back as it was (it once came back as U+FFFD).
TEST(Destination, NameTextsAreStoredAsBytes) {
  test::TempFolder folder;
  TIniFile ini(folder.File("s.ini"));
  // A hex escape in C++ takes in every hex digit that follows it, so the character after \xfe or
  // \xe9 in these literals must not be one; "#", "_" and a blank end it.
  DestinationOptions o = Counter(FileNameFromBytes("N\xfe##"));
  o.prefix = FileNameFromBytes("p\xfe_");
  o.suffix = FileNameFromBytes("_\xe9 s");
  o.Save(ini);
  // The raw file is checked as well as the loaded values, because a conversion that is undone on
  // loading would not show in the round trip alone.
  const std::string text = folder.Read("s.ini");
  EXPECT_NE(text.find("Prefix=p\xfe_\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Suffix=_\xe9#SPs\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NumberName=N\xfe##\n"), std::string::npos) << text;
  DestinationOptions back;
  back.Load(TIniFile(folder.File("s.ini")));
  EXPECT_EQ(back.prefix, o.prefix);
  EXPECT_EQ(back.suffix, o.suffix);
  EXPECT_EQ(back.numberName, o.numberName);
  // The options were saved with numbered names, which use neither prefix nor suffix. Switching to
  // prefix naming brings both into the path, so their odd bytes are followed into the final file
  // name.
  back.nameCounter = false;
  back.namePrefix = true;
  int counter = 0;
  EXPECT_EQ(FileNameBytes(DestinationPath(back, "/p/a.png", counter)), "/p/p\xfe_a_\xe9 s.jpg");
}

TEST(Destination, StoredRadioValuesFollowTheButtons) {
  struct Case {
    const char* text;
    bool dirSource, dirFixed;
  };
  // The two keys act as a pair of radio buttons, so at most one ends up set. If both are stored as
  // 1 the fixed folder wins, both at 0 stay off, and without keys the source's folder is chosen.
  const Case cases[] = {
      {"DirSource=0\nDirFixed=0\n", false, false},
      {"DirSource=1\nDirFixed=1\n", false, true},
      {"DirSource=0\nDirFixed=1\n", false, true},
      {"", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIniFile ini("unused");
    ini.SetText(std::string("[Destination]\n") + c.text);
    DestinationOptions o;
    o.Load(ini);
    EXPECT_EQ(o.dirSource, c.dirSource);
    EXPECT_EQ(o.dirFixed, c.dirFixed);
  }
}

TEST(Destination, FileDateRoundedDownToEvenSecond) {
  test::TempFolder folder;
  folder.Write("src.jpg", "s");
  folder.Write("dst.jpg", "d");
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 3 May 2024, 10:15:37 local time. The -1
  // in tm_isdst lets mktime work out whether summer time applies.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 3;
  local.tm_hour = 10;
  local.tm_min = 15;
  local.tm_sec = 37;
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  // The first entry is the access time and the second the modification time. The extra half second
  // shows that the fraction is dropped too: 10:15:37.5 has to become 10:15:36.0, not 10:15:38.
  timespec times[2] = {{t, 500000000}, {t, 500000000}};
  utimensat(AT_FDCWD, folder.File("src.jpg").c_str(), times, 0);
  CopyFileDate(QString::fromStdString(folder.File("src.jpg")),
               QString::fromStdString(folder.File("dst.jpg")));
  struct stat st {};
  stat(folder.File("dst.jpg").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, t - 1);  // 10:15:36
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  EXPECT_EQ(st.st_atim.tv_sec, t - 1);
}

TEST(Destination, EnsureFileFolderCreatesParents) {
  test::TempFolder folder;
  // Neither a nor a/b exists in the fresh folder, so both levels have to be made in one call.
  EnsureFileFolder(QString::fromStdString(folder.File("a/b/c.jpg")));
  EXPECT_TRUE(QDir(QString::fromStdString(folder.File("a/b"))).exists());
  EnsureFileFolder("c.jpg");  // no folder part: nothing to do
}

}  // namespace
}  // namespace sw
