#include <gtest/gtest.h>

#include <filesystem>

#include "../qstring_printer.h"
#include "../test_folder.h"
#include "base/ini_file.h"
#include "batch/destination.h"
#include "batch/frame_settings.h"
#include "batch/main_settings.h"
#include "batch/text_settings.h"
#include "decorations/text_layer.h"

namespace sw {
namespace {

std::string DataFile(const std::string& name) {
  return std::string(SHRINKWELL_TEST_DATA) + "/settings/" + name;
}

// Every section the job uses, loaded from and saved into one settings file.
struct AllSettings {
  MainSettings main;
  FrameSettings frame;
  TextSettings text;
  DestinationOptions destination;

  void Load(const TIniFile& ini) {
    main.Load(ini);
    frame.Load(ini);
    text.Load(ini);
    destination.Load(ini);
  }
  void Save(TIniFile& ini) const {
    main.Save(ini);
    frame.Save(ini);
    text.Save(ini);
    destination.Save(ini);
  }
};

// Files that the program wrote before the settings model existed (one with every value
// changed, comments and CR LF lines; one with the defaults) load and save back unchanged.
TEST(Settings, FilesOfTheEarlierProgramRoundTripUnchanged) {
  for (const char* name : {"changed_everything.ini", "defaults.ini"}) {
    SCOPED_TRACE(name);
    test::TempFolder folder;
    std::filesystem::copy_file(DataFile(name), folder.File("s.ini"));
    const std::string before = folder.Read("s.ini");
    AllSettings settings;
    settings.Load(TIniFile(folder.File("s.ini")));
    TIniFile ini(folder.File("s.ini"));
    settings.Save(ini);
    EXPECT_EQ(folder.Read("s.ini"), before);
  }
}

TEST(Settings, ValuesOfTheChangedFile) {
  AllSettings s;
  s.Load(TIniFile(DataFile("changed_everything.ini")));
  EXPECT_TRUE(s.main.resize);
  EXPECT_EQ(s.main.resizeWidth, 1600);
  EXPECT_EQ(s.main.sharpen, 35);
  EXPECT_EQ(s.main.reduceToKB, 300);
  EXPECT_FALSE(s.main.exif);
  EXPECT_FALSE(s.frame.inside);
  EXPECT_TRUE(s.frame.inPixel);
  EXPECT_FALSE(s.frame.inPercent);
  EXPECT_EQ(s.frame.bigColor, 0xFF008000u);
  EXPECT_DOUBLE_EQ(s.frame.bigTop, 12.5);
  EXPECT_DOUBLE_EQ(s.frame.smallDistance, 4.25);
  EXPECT_EQ(s.frame.Options().unit, TFrameUnit::Pixel);
  EXPECT_EQ(s.text.text, "First line\r\nSecond line");
  EXPECT_EQ(s.text.fontName, "Liberation Serif");
  EXPECT_EQ(s.text.fontColor, 0xFFFF0000u);
  EXPECT_EQ(s.text.smooth, 0);
  EXPECT_EQ(s.destination.suffix, " web");
  EXPECT_EQ(s.destination.startCounting, 17);
}

// A missing file gives each struct its own defaults, which are the defaults of the keys.
TEST(Settings, MissingFileGivesTheDefaults) {
  AllSettings s;
  s.Load(TIniFile("/nonexistent/settings.ini"));
  EXPECT_EQ(s.main, MainSettings{});
  EXPECT_EQ(s.frame, FrameSettings{});
  EXPECT_EQ(s.text, TextSettings{});
  EXPECT_EQ(s.destination, DestinationOptions{});
  AllSettings fromDefaults;
  fromDefaults.Load(TIniFile(DataFile("defaults.ini")));
  EXPECT_EQ(fromDefaults.main, MainSettings{});
  EXPECT_EQ(fromDefaults.frame, FrameSettings{});
  EXPECT_EQ(fromDefaults.text, TextSettings{});
  EXPECT_EQ(fromDefaults.destination, DestinationOptions{});
}

TEST(Settings, FrameUnitButtonsFollowTheRadioRule) {
  struct Case {
    const char* text;
    TFrameUnit unit;
  };
  const Case cases[] = {
      {"InPixel=1\nInPercent=0\n", TFrameUnit::Pixel},
      {"InPixel=1\nInPercent=1\n", TFrameUnit::Percent},  // the second button wins
      {"InPixel=0\nInPercent=0\n", TFrameUnit::None},
      {"", TFrameUnit::Percent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIniFile ini("unused");
    ini.SetText(std::string("[FrameMain]\n") + c.text);
    FrameSettings s;
    s.Load(ini);
    EXPECT_EQ(s.Options().unit, c.unit);
    EXPECT_EQ(FrameSettings::From(s.Options()), s);
  }
}

// "Downscale" and "DownscaleMinQuality": read with their defaults and limits, written back
// as read, and left out of a file that never had them while they keep their defaults.
TEST(Settings, DownscaleKeysRoundTripWithTheirDefaults) {
  struct Case {
    const char* text;
    bool downscale;
    int minQuality;
    const char* savedDownscale;  // nullptr: not written
    const char* savedMinQuality;
  };
  const Case cases[] = {
      {"", false, 60, nullptr, nullptr},
      {"Downscale=1\n", true, 60, "1", nullptr},
      {"Downscale=0\nDownscaleMinQuality=60\n", false, 60, "0", "60"},
      {"DownscaleMinQuality=45\n", false, 45, nullptr, "45"},
      {"Downscale=1\nDownscaleMinQuality=0\n", true, 1, "1", "1"},
      {"DownscaleMinQuality=250\n", false, 100, nullptr, "100"},
      {"DownscaleMinQuality=abc\n", false, 60, nullptr, "60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempFolder folder;
    folder.Write("s.ini", std::string("[Main]\n") + c.text);
    TIniFile ini(folder.File("s.ini"));
    MainSettings s;
    s.Load(ini);
    EXPECT_EQ(s.downscale, c.downscale);
    EXPECT_EQ(s.downscaleMinQuality, c.minQuality);
    s.Save(ini);
    EXPECT_EQ(ini.ValueExists("Main", "Downscale"), c.savedDownscale != nullptr);
    EXPECT_EQ(ini.ValueExists("Main", "DownscaleMinQuality"), c.savedMinQuality != nullptr);
    if (c.savedDownscale) EXPECT_EQ(ini.ReadString("Main", "Downscale", ""), c.savedDownscale);
    if (c.savedMinQuality) {
      EXPECT_EQ(ini.ReadString("Main", "DownscaleMinQuality", ""), c.savedMinQuality);
    }
    MainSettings again;
    again.Load(ini);
    EXPECT_EQ(again, s);
  }
}

// "MetadataKeep" and "KeepFitting": read with their defaults, written back in their own
// spelling, and left out of a file that never had them while they keep their defaults.
TEST(Settings, MetadataKeepAndKeepFittingRoundTripWithTheirDefaults) {
  struct Case {
    const char* text;
    MetadataKeep keep;
    bool keepFitting;
    const char* savedKeep;  // nullptr: not written
    const char* savedFitting;
  };
  const Case cases[] = {
      {"", MetadataKeep::All, false, nullptr, nullptr},
      {"MetadataKeep=no-location\n", MetadataKeep::NoLocation, false, "no-location", nullptr},
      {"MetadataKeep=Author\n", MetadataKeep::Author, false, "author", nullptr},
      {"MetadataKeep=none\nKeepFitting=1\n", MetadataKeep::None, true, "none", "1"},
      {"MetadataKeep=all\nKeepFitting=0\n", MetadataKeep::All, false, "all", "0"},
      {"MetadataKeep=secret\n", MetadataKeep::All, false, "all", nullptr},
      {"KeepFitting=7\n", MetadataKeep::All, true, nullptr, "1"},
      {"KeepFitting=yes\n", MetadataKeep::All, false, nullptr, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempFolder folder;
    folder.Write("s.ini", std::string("[Main]\n") + c.text);
    TIniFile ini(folder.File("s.ini"));
    MainSettings s;
    s.Load(ini);
    EXPECT_EQ(s.metadataKeep, c.keep);
    EXPECT_EQ(s.keepFitting, c.keepFitting);
    s.Save(ini);
    EXPECT_EQ(ini.ValueExists("Main", "MetadataKeep"), c.savedKeep != nullptr);
    EXPECT_EQ(ini.ValueExists("Main", "KeepFitting"), c.savedFitting != nullptr);
    if (c.savedKeep) EXPECT_EQ(ini.ReadString("Main", "MetadataKeep", ""), c.savedKeep);
    if (c.savedFitting) EXPECT_EQ(ini.ReadString("Main", "KeepFitting", ""), c.savedFitting);
    MainSettings again;
    again.Load(ini);
    EXPECT_EQ(again, s);
  }
  // A changed choice is written into a file that never had the keys.
  test::TempFolder folder;
  folder.Write("s.ini", "[Main]\nResize=1\n");
  TIniFile ini(folder.File("s.ini"));
  MainSettings s;
  s.metadataKeep = MetadataKeep::Author;
  s.keepFitting = true;
  s.Save(ini);
  EXPECT_EQ(ini.ReadString("Main", "MetadataKeep", ""), "author");
  EXPECT_EQ(ini.ReadString("Main", "KeepFitting", ""), "1");
}

// "Format": read in any letter case, an unknown value as the default; written back when it
// stood in the file or differs from the default, so that older files stay as they are.
TEST(Settings, FormatKeyRoundTrips) {
  struct Case {
    const char* text;
    OutputFormat format;
    const char* saved;  // nullptr: not written
  };
  const Case cases[] = {
      {"", OutputFormat::Jpeg, nullptr},
      {"Format=webp\n", OutputFormat::Webp, "webp"},
      {"Format=AVIF\n", OutputFormat::Avif, "avif"},
      {"Format=jpeg\n", OutputFormat::Jpeg, "jpeg"},
      {"Format=png\n", OutputFormat::Jpeg, "jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempFolder folder;
    folder.Write("s.ini", std::string("[Main]\n") + c.text);
    TIniFile ini(folder.File("s.ini"));
    MainSettings s;
    s.Load(ini);
    EXPECT_EQ(s.format, c.format);
    s.Save(ini);
    EXPECT_EQ(ini.ValueExists("Main", "Format"), c.saved != nullptr);
    if (c.saved) EXPECT_EQ(ini.ReadString("Main", "Format", ""), c.saved);
    MainSettings again;
    again.Load(ini);
    EXPECT_EQ(again, s);
  }
  // A format chosen in a file that never had the key is written.
  test::TempFolder folder;
  folder.Write("t.ini", "");
  TIniFile ini(folder.File("t.ini"));
  MainSettings s;
  s.format = OutputFormat::Avif;
  s.Save(ini);
  EXPECT_EQ(ini.ReadString("Main", "Format", ""), "avif");
}

// "MemoryLimitMB" is read like "Threads" (0, missing or below 0: the default budget) and never
// written, so stored settings files stay as they are.
TEST(Settings, MemoryLimitIsReadButNeverWritten) {
  struct Case {
    const char* text;
    int limit;
  };
  const Case cases[] = {
      {"[Main]\nMemoryLimitMB=2048\n", 2048},
      {"[Main]\nMemoryLimitMB=0\n", 0},
      {"[Main]\nMemoryLimitMB=-5\n", 0},
      {"[Main]\nMemoryLimitMB=lots\n", 0},
      {"[Main]\nMemoryLimitMB=99999999\n", 1 << 24},
      {"[Main]\nResize=1\n", 0},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    folder.Write("s.ini", c.text);
    MainSettings s;
    s.Load(TIniFile(folder.File("s.ini")));
    EXPECT_EQ(s.memoryLimitMB, c.limit);
    folder.Write("t.ini", "");
    TIniFile other(folder.File("t.ini"));
    s.memoryLimitMB = 300;
    s.Save(other);
    EXPECT_FALSE(other.ValueExists("Main", "MemoryLimitMB"));
  }
}

TEST(Settings, ThreadsIsReadButNeverWritten) {
  test::TempFolder folder;
  folder.Write("s.ini", "[Main]\nThreads=3\n");
  MainSettings s;
  s.Load(TIniFile(folder.File("s.ini")));
  EXPECT_EQ(s.threads, 3);
  folder.Write("t.ini", "");
  TIniFile other(folder.File("t.ini"));
  s.Save(other);
  EXPECT_FALSE(other.ValueExists("Main", "Threads"));
  folder.Write("s.ini", "[Main]\nThreads=-4\n");
  s.Load(TIniFile(folder.File("s.ini")));
  EXPECT_EQ(s.threads, 0);
}

// The text settings set a layer up as the text window does.
TEST(Settings, TextSettingsSetTheLayerUp) {
  TextSettings s;
  s.text = "one\r\ntwo";
  s.fontStyle = "BU";
  s.align = "CT";
  s.smooth = 0;
  s.shadow = false;
  TDFLayerText layer;
  s.ApplyTo(layer, 640, 480);
  EXPECT_EQ(layer.Text, "one\rtwo");
  EXPECT_EQ(layer.Font.Style, TFontRec::Bold | TFontRec::Underline);
  EXPECT_EQ(layer.HorzAlign, 2);
  EXPECT_EQ(layer.VertAlign, 0);
  EXPECT_EQ(layer.Location.Right, 640.0f);
  EXPECT_EQ(layer.Location.Bottom, 480.0f);
  EXPECT_EQ(layer.AALevel, 0);
  EXPECT_FALSE(layer.Shadow.Enabled);
  // Without a vertical letter the layer keeps its extent.
  s.align = "R";
  TDFLayerText kept;
  s.ApplyTo(kept, 640, 480);
  EXPECT_EQ(kept.Location.Bottom, 128.0f);
  EXPECT_EQ(kept.HorzAlign, 1);
}

}  // namespace
}  // namespace sw
