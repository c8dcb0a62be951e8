// The windows show a settings struct and give the same struct back; a file of the earlier
// program goes through the windows unchanged.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "../test_folder.h"
#include "base/ini_file.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "batch_fixtures.h"
#include "batch/destination.h"
#include "ui/convert_options.h"
#include "ui/frame_options.h"
#include "ui/main_window.h"
#include "ui/text_options.h"

namespace sw {
namespace {

std::string DataFile(const std::string& name) {
  return std::string(SHRINKWELL_TEST_DATA) + "/settings/" + name;
}

// The program folder is set for the whole process, so it is pointed at a fresh temporary folder
// before each test body. TearDown clears it while the folder member still exists.
class SettingsWindows : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolder(folder.Path()); }
  void TearDown() override { SetProgramFolder(""); }
  test::TempFolder folder;
};

TEST_F(SettingsWindows, ControlsGiveBackTheStructTheyShow) {
  const TIniFile ini(DataFile("changed_everything.ini"));
  TfrmRessource ressource(nullptr, QStringList{"prog"});
  {
    // The struct is filled straight from the file, not by the window, so the window's two
    // conversions, struct to controls and controls to struct, are what the comparison tests.
    FrameSettings stored;
    stored.Load(ini);
    TFrameWidths widths;
    TfrmFrameOpt window(widths, ressource);
    window.SetSettings(stored);
    EXPECT_EQ(window.Settings(), stored);
  }
  {
    TextSettings stored;
    stored.Load(ini);
    TfrmTextOpt window(ressource);
    window.SetSettings(stored);
    EXPECT_EQ(window.Settings(), stored);
  }
  {
    DestinationOptions stored;
    stored.Load(ini);
    TfrmConvertOpt window(nullptr, nullptr, &ressource);
    window.SetOptions(stored);
    EXPECT_EQ(window.Options(), stored);
  }
}

TEST_F(SettingsWindows, MainWindowKeepsAStoredFileAsItWas) {
  // The copy must be in place before the form is built, as the form is expected to hold this
  // file's values.
  std::filesystem::copy_file(DataFile("changed_everything.ini"), folder.File("Shrinkwell.ini"));
  test::CopyLanguageFolder(folder);
  const std::string before = folder.Read("Shrinkwell.ini");
  {
    // The block ends the form's life before the file is read again, so whatever the form writes on
    // its way out counts in the comparison.
    TForm1 form(QStringList{"prog"});
    form.show();
    QCoreApplication::processEvents();
    MainSettings expected;
    expected.Load(TIniFile(folder.File("Shrinkwell.ini")));
    EXPECT_EQ(form.ReadMainSettings(), expected);
  }
  EXPECT_EQ(folder.Read("Shrinkwell.ini"), before);
}

}  // namespace
}  // namespace sw
